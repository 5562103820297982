/*
 * Draws module readings as one line series per module on a shared time axis and a shared value
 * axis. line creates each series on first use and keeps it in a map by module name. Both addLive
 * and showSeries go through line and through fitY, which widens the value axis to cover every
 * value seen since the last clear. clear removes all series, resets both axes and invalidates the
 * clock, so the next live reading starts again at time 0.
 */
#include "ReadingPlot.h"

#include <algorithm>

using namespace QtCharts;

namespace KyraxLibraryTest {

namespace {
// Seconds of readings a live plot keeps in view.
constexpr double LiveWindowSeconds = 10.0;
// Points a line keeps at most, so that hours of reading stay light.
constexpr int LivePointLimit = 2000;
} // namespace

ReadingPlot::ReadingPlot(const QString& title, const QString& timeTitle, QWidget* parent)
    : QChartView(parent), timeAxis(new QValueAxis), valueAxis(new QValueAxis)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    timeAxis->setTitleText(timeTitle);
    timeAxis->setRange(0, LiveWindowSeconds);
    valueAxis->setRange(0, 1);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(320, 220);
}

QLineSeries* ReadingPlot::line(const QString& module)
{
    auto found = series.find(module);
    if (found != series.end())
        return *found;
    auto* created = new QLineSeries;
    created->setName(module);
    chart()->addSeries(created);
    created->attachAxis(timeAxis);
    created->attachAxis(valueAxis);
    series.insert(module, created);
    return created;
}

void ReadingPlot::fitY(double value)
{
    // The first value seeds both bounds, so the default 0 to 1 range does not stretch the axis.
    if (empty) {
        low = high = value;
        empty = false;
    }
    low = std::min(low, value);
    high = std::max(high, value);
    // The margin is 5% of the span, with a floor so a flat line still gets a nonzero range; for
    // example, low 2 and high 4 give an axis from 1.9 to 4.1.
    const double margin = std::max((high - low) * 0.05, 1e-6);
    valueAxis->setRange(low - margin, high + margin);
}

void ReadingPlot::addLive(const QString& module, double value)
{
    if (!clock.isValid())
        clock.start();
    const double now = static_cast<double>(clock.elapsed()) / 1000.0;
    QLineSeries* target = line(module);
    target->append(now, value);
    // Example: when a line reaches 2001 points, its oldest point is dropped.
    if (target->count() > LivePointLimit)
        target->removePoints(0, target->count() - LivePointLimit);
    while (target->count() > 0 && target->at(0).x() < now - LiveWindowSeconds)
        target->remove(0);
    fitY(value);
    // The axis starts at 0 until 10 s have passed and then scrolls; at 14 s it shows 4 to 14.
    timeAxis->setRange(std::max(0.0, now - LiveWindowSeconds), std::max(LiveWindowSeconds, now));
}

void ReadingPlot::showSeries(const QString& module, const QVector<QPointF>& points)
{
    QLineSeries* target = line(module);
    target->replace(points);
    double last = 0.0;
    for (const QPointF& point : points) {
        fitY(point.y());
        last = std::max(last, point.x());
    }
    // The axis is at least 1 second wide, so an empty series or one at a single time still has a
    // range.
    timeAxis->setRange(0, std::max(last, 1.0));
}

void ReadingPlot::clear()
{
    chart()->removeAllSeries();
    series.clear();
    clock.invalidate();
    empty = true;
    valueAxis->setRange(0, 1);
    timeAxis->setRange(0, LiveWindowSeconds);
}

int ReadingPlot::pointCount(const QString& module) const
{
    auto found = series.find(module);
    return found == series.end() ? 0 : (*found)->count();
}

} // namespace KyraxLibraryTest
