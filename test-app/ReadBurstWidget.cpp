/*
 * Runs a network's readbursts from three buttons. A single burst fills the table. With the
 * continuous box checked, the same button starts a zero-interval timer, and each tick repeats the
 * burst and also feeds the live plot. The timing button counts bursts over timingSeconds.
 * readBurst is the shared step: it throws on a nonzero status, and every caller catches the error
 * and reports it through the session. The continuous path also stops the timer and unchecks the
 * box. Changing the network stops any continuous run and clears the table and the plot.
 */
#include "ReadBurstWidget.h"

#include "GuiSession.h"
#include "ReadingPlot.h"
#include "ui_ReadBurstWidget.h"

#include <QElapsedTimer>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

ReadBurstWidget::ReadBurstWidget(GuiSession& session, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::ReadBurstWidget>()),
      session(session),
      livePlot(new ReadingPlot(tr("Readbursts"), tr("Time (s)")))
{
    ui->setupUi(this);
    ui->plotLayout->addWidget(livePlot);
    ui->tableReadings->setColumnCount(3);
    ui->tableReadings->setHorizontalHeaderLabels({tr("Module"), tr("Reading"), tr("Error")});
    // An interval of 0 fires whenever the event loop is idle, so bursts run back to back while the
    // window still repaints.
    continuous.setInterval(0);
    connect(&continuous, &QTimer::timeout, this, &ReadBurstWidget::burstAgain);
}

ReadBurstWidget::~ReadBurstWidget() = default;

void ReadBurstWidget::setNetwork(KyraxNetwork* selected)
{
    // Selecting the same network again keeps a running collection and the readings already shown.
    if (selected == network)
        return;
    stopContinuous();
    network = selected;
    ui->tableReadings->setRowCount(0);
    livePlot->clear();
}

void ReadBurstWidget::readBurst(bool units)
{
    int count = 0;
    const int status = network->Readburst(count);
    if (status != 0)
        throw KyraxException(status, "The readburst failed with status " +
                                                                     std::to_string(status) + ".");
    QTableWidget* table = ui->tableReadings;
    // Rows follow the count the burst reports; the loop also stops at ModuleCount, so a count
    // above the module list leaves the extra rows empty.
    table->setRowCount(count);
    for (int i = 0; i < count && i < network->ModuleCount(); ++i) {
        KyraxModule* module = network->GetModule(static_cast<unsigned>(i));
        const double value = units ? module->LastReadburst_InUnitsOfMeasure() : module->LastReadburst_InCounts();
        const QString id = QString::fromStdString(module->ModuleID());
        table->setItem(i, 0, new QTableWidgetItem(id));
        table->setItem(i, 1, new QTableWidgetItem(units ? QString::number(value, 'f', 5) : QString::number(value)));
        table->setItem(i, 2, new QTableWidgetItem(QString::number(static_cast<int>(module->LastReadburst_Error()))));
        // Only timer-driven bursts are plotted, so a single click fills the table without touching
        // the plot.
        if (continuous.isActive())
            livePlot->addLive(id, value);
    }
}

void ReadBurstWidget::on_btnReadCounts_clicked()
{
    if (!network)
        return;
    // With continuous checked, the click only picks counts and starts the timer; the first burst
    // comes from burstAgain on the next tick.
    if (ui->checkContinuous->isChecked()) {
        continuousUnits = false;
        livePlot->clear();
        continuous.start();
        return;
    }
    try {
        readBurst(false);
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

void ReadBurstWidget::on_btnReadUnits_clicked()
{
    if (!network)
        return;
    if (ui->checkContinuous->isChecked()) {
        continuousUnits = true;
        livePlot->clear();
        continuous.start();
        return;
    }
    try {
        readBurst(true);
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

void ReadBurstWidget::burstAgain()
{
    try {
        readBurst(continuousUnits);
    } catch (const std::exception& error) {
        // The timer is stopped before the error is shown, so the same failure does not come back
        // on every following tick.
        stopContinuous();
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

void ReadBurstWidget::on_checkContinuous_toggled(bool on)
{
    // Unchecking ends a running collection; checking does nothing until a read button is pressed.
    if (!on)
        continuous.stop();
}

void ReadBurstWidget::stopContinuous()
{
    continuous.stop();
    ui->checkContinuous->setChecked(false);
}

void ReadBurstWidget::on_btnTimeReadings_clicked()
{
    if (!network)
        return;
    // Stopping the continuous run first means the count holds only the bursts of this loop.
    stopContinuous();
    BusyCursor busy;
    QElapsedTimer clock;
    clock.start();
    long long bursts = 0;
    try {
        // pollWhile keeps calling the lambda until it returns false; when pollWhile reports that
        // the loop did not finish, the method returns without showing a rate.
        const bool finished = session.pollWhile(
            [&] {
                // Example: with timingSeconds of 5, the loop ends once 5000 ms have passed.
                if (clock.elapsed() >= timingSeconds * 1000LL)
                    return false;
                int count = 0;
                const int status = network->Readburst(count);
                if (status != 0)
                    throw KyraxException(status,
                                         "The readburst failed with status " + std::to_string(status) + ".");
                ++bursts;
                return true;
            },
            0);
        if (!finished)
            return;
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
        return;
    }
    // Example: 2500 bursts in 5 seconds gives 500 readings per second.
    const QString rate = QString::number(static_cast<double>(bursts) / timingSeconds) + QStringLiteral(" readings per second.");
    ui->labelRate->setText(rate);
    session.prompts.information(this, QStringLiteral("Reading Timer"), rate);
}

} // namespace KyraxLibraryTest
