/*
 * Shows one module of a network: its fixed information and capabilities, single or continuous
 * readings in units or counts, a timed reading rate, and its status. setModule stops any
 * continuous reading, replaces the kind-specific panel from makeModuleKindWidget, and clears or
 * fills the groups. Continuous reading runs one readOnce per tick of a zero-interval timer; the
 * timed run uses readOnce too, which writes the label and returns the value.
 */
#include "KyraxModuleWidget.h"

#include "GuiSession.h"
#include "ModuleKindWidgets.h"
#include "ReadingPlot.h"
#include "ui_KyraxModuleWidget.h"

#include <QElapsedTimer>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}
} // namespace

KyraxModuleWidget::KyraxModuleWidget(GuiSession& session, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::KyraxModuleWidget>()),
      session(session),
      livePlot(new ReadingPlot(tr("Continuous Readings"), tr("Time (s)")))
{
    ui->setupUi(this);
    ui->plotLayout->addWidget(livePlot);
    // One reading per turn of the event loop: the window stays responsive and
    // closing it simply ends the readings.
    continuous.setInterval(0);
    connect(&continuous, &QTimer::timeout, this, &KyraxModuleWidget::readContinuously);
    // Starts with no module, so the reading and status groups begin disabled.
    setModule(nullptr);
}

KyraxModuleWidget::~KyraxModuleWidget() = default;

void KyraxModuleWidget::setModule(KyraxModule* selected)
{
    // Stopping first keeps the timer from reading through the old pointer on its next tick.
    stopContinuous();
    module = selected;
    // The previous kind panel is deleted here, since a new one is made for each module.
    delete kindWidget;
    kindWidget = nullptr;
    livePlot->clear();
    ui->labelReading->clear();
    ui->groupReading->setEnabled(module != nullptr);
    ui->groupStatus->setEnabled(module != nullptr);
    if (!module) {
        // Labels whose object name starts with labelName keep their text; every other label in the
        // information group is cleared.
        for (QLabel* label : ui->groupInformation->findChildren<QLabel*>())
            if (!label->objectName().startsWith(QLatin1String("labelName")))
                label->clear();
        return;
    }
    try {
        showInformation();
        // May return null, in which case no kind panel is added.
        kindWidget = makeModuleKindWidget(module, session, ui->kindHolder);
        if (kindWidget)
            ui->kindLayout->addWidget(kindWidget);
    } catch (const std::exception& error) {
        // A failure leaves the module selected with whatever information was filled before the
        // error.
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

void KyraxModuleWidget::showInformation()
{
    ui->labelModuleType->setText(QString::fromStdString(eModuleType_ToString(module->ModuleType())));
    ui->labelDeviceType->setText(QString::fromStdString(module->DeviceType()));
    ui->labelSoftwareVersion->setText(QString::fromStdString(module->Version()));
    ui->labelRange->setText(QString::fromStdString(module->UnitsOfMeasure()));
    ui->labelProbeIdentity->setText(QString::fromStdString(module->GetProbeID()));
    ui->labelStroke->setText(QString::number(module->Stroke()));
    ui->labelOffset->setText(QString::number(module->Offset()));
    ui->labelCPUOM->setText(QString::number(module->CPUOM()));
    ui->labelHotswappable->setText(yesNo(module->HotSwapCapable()));
    ui->checkBuffered->setChecked(module->BufferedCapable());
    ui->checkBufferedMaster->setChecked(module->BufferedMasterCapable());
    ui->checkDynamic->setChecked(module->DynamicCapable());
    ui->checkDynamic2->setChecked(module->Dynamic2Capable());
    ui->checkDynamicMaster->setChecked(module->DynamicMasterCapable());
    ui->checkDifference->setChecked(module->DifferenceModeCapable());
    ui->checkReadburst->setChecked(module->ReadburstCapable());
    ui->checkLow->setChecked(module->SpeedAvailable(eNetSpeed::Low));
    ui->checkHigh->setChecked(module->SpeedAvailable(eNetSpeed::High));
    ui->checkUltrahigh->setChecked(module->SpeedAvailable(eNetSpeed::UltraHigh));
}

double KyraxModuleWidget::readOnce()
{
    if (ui->radioUnits->isChecked()) {
        const double units = module->ReadingInUnits();
        ui->labelReading->setText(QString::number(units, 'f', 5) + QLatin1Char(' ') +
                                  QString::fromStdString(module->UnitsOfMeasure()));
        return units;
    }
    // Counts are returned as double, so the plot and the timer handle both modes alike.
    const int counts = module->ReadingInCounts();
    ui->labelReading->setText(QString::number(counts));
    return counts;
}

void KyraxModuleWidget::on_btnRead_clicked()
{
    if (!module)
        return;
    try {
        readOnce();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Reading Error"), error);
    }
}

void KyraxModuleWidget::on_btnStartContinuous_clicked()
{
    if (!module)
        return;
    livePlot->clear();
    // The other reading buttons are disabled while the timer runs, so single and timed readings
    // cannot interleave with it.
    ui->btnStartContinuous->setEnabled(false);
    ui->btnStopContinuous->setEnabled(true);
    ui->btnRead->setEnabled(false);
    ui->btnTimeReadings->setEnabled(false);
    // Disabling the focused button moves the focus, and the selection it
    // lands on may have taken the module away meanwhile.
    if (!module) {
        stopContinuous();
        return;
    }
    continuous.start();
}

void KyraxModuleWidget::readContinuously()
{
    try {
        const double value = readOnce();
        // Each tick adds one point under the module's ID as the series name.
        livePlot->addLive(QString::fromStdString(module->ModuleID()), value);
    } catch (const std::exception& error) {
        // Stopping before the box opens ends the readings, so one failure gives one error box.
        stopContinuous();
        session.showError(this, QStringLiteral("Reading Error"), error);
    }
}

void KyraxModuleWidget::on_btnStopContinuous_clicked()
{
    stopContinuous();
}

void KyraxModuleWidget::stopContinuous()
{
    continuous.stop();
    ui->btnStartContinuous->setEnabled(true);
    ui->btnStopContinuous->setEnabled(false);
    ui->btnRead->setEnabled(true);
    ui->btnTimeReadings->setEnabled(true);
}

void KyraxModuleWidget::on_btnTimeReadings_clicked()
{
    if (!module)
        return;
    BusyCursor busy;
    QElapsedTimer clock;
    clock.start();
    long long readings = 0;
    try {
        // Reads as fast as the loop allows for timingSeconds with no pause, counting each finished
        // read; a read error ends the run without a rate.
        const bool finished = session.pollWhile(
            [&] {
                if (clock.elapsed() >= timingSeconds * 1000LL)
                    return false;
                readOnce();
                ++readings;
                return true;
            },
            0);
        // A closing window ends the run early, and no rate is shown.
        if (!finished)
            return;
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Reading Error"), error);
        return;
    }
    // The rate divides the count by the full period: 12345 readings in 5 seconds gives 2469
    // readings per second.
    session.prompts.information(this, QStringLiteral("Reading Timer"),
                                QString::number(static_cast<double>(readings) / timingSeconds) +
                                    QStringLiteral(" readings per second."));
}

void KyraxModuleWidget::on_btnGetStatus_clicked()
{
    if (!module)
        return;
    try {
        KyraxModuleStatus* status = module->ModuleStatus();
        // Refreshes the status from the module before its fields are read.
        status->UpdateStatus();
        ui->labelStatus->setText(QString::number(status->Status()));
        ui->labelErrorCode->setText(QString::number(static_cast<int>(status->ErrorCode())));
        ui->labelErrorText->setText(QString::fromStdString(status->ErrorString()));
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

} // namespace KyraxLibraryTest
