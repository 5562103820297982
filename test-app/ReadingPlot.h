// A chart of readings over time, one line per module. Live plots keep the
// last few seconds and scroll; a finished collection is shown whole.
#pragma once

#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QElapsedTimer>
#include <QMap>
#include <QString>

namespace KyraxLibraryTest {

class ReadingPlot : public QtCharts::QChartView {
    Q_OBJECT
public:
    ReadingPlot(const QString& title, const QString& timeTitle, QWidget* parent = nullptr);

    // Adds a reading at the time since the first one of this plot; points
    // older than the window fall off.
    void addLive(const QString& module, double value);
    // Replaces the plot by whole series: x and y of the same length.
    void showSeries(const QString& module, const QVector<QPointF>& points);
    void clear();
    int seriesCount() const { return series.size(); }
    int pointCount(const QString& module) const;

private:
    QtCharts::QLineSeries* line(const QString& module);
    void fitY(double value);

    QtCharts::QValueAxis* timeAxis;
    QtCharts::QValueAxis* valueAxis;
    QMap<QString, QtCharts::QLineSeries*> series;
    QElapsedTimer clock;
    double low = 0.0;
    double high = 0.0;
    bool empty = true;
};

} // namespace KyraxLibraryTest
