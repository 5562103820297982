/*
 * Drives difference mode for the chosen network: a module table with an enable box per row, start
 * and stop, reading the differences, and a results table that can also open as its own dialog.
 * setNetwork rebuilds the rows and status and empties the results; Stop and Read Difference both
 * end by refilling results from the enabled modules. Handlers without a network return at once,
 * and library errors are shown in a box.
 */
#include "DifferenceModeWidget.h"

#include "DialogDifferenceResults.h"
#include "GuiSession.h"
#include "ResultsTables.h"
#include "ui_DifferenceModeWidget.h"

#include <QCheckBox>
#include <QElapsedTimer>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {
// How long a start may take to show in the network's status.
constexpr int StartLimitMs = 5000;
} // namespace

DifferenceModeWidget::DifferenceModeWidget(GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::DifferenceModeWidget>()), session(session)
{
    ui->setupUi(this);
    setTableHeader(ui->tableModules, {tr("Module"), tr("Enabled")});
}

DifferenceModeWidget::~DifferenceModeWidget() = default;

void DifferenceModeWidget::setNetwork(KyraxNetwork* selected)
{
    network = selected;
    fillModules();
    showStatus();
    ui->tableResults->setRowCount(0);
}

void DifferenceModeWidget::fillModules()
{
    // Without a network the table is emptied and no module is touched.
    const int count = network ? network->ModuleCount() : 0;
    // The old rows' check boxes go with them.
    ui->tableModules->setRowCount(0);
    ui->tableModules->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        KyraxModule* module = network->GetModule(static_cast<unsigned>(row));
        ui->tableModules->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(module->ModuleID())));
        auto* enabled = new QCheckBox;
        enabled->setChecked(module->Difference()->Enabled());
        // Modules without difference-mode capability show their state but cannot be toggled.
        enabled->setEnabled(module->DifferenceModeCapable());
        // Each toggle writes straight to that module's difference settings through the module
        // pointer captured when the rows were built.
        connect(enabled, &QCheckBox::toggled, this, [this, module](bool on) {
            try {
                module->Difference()->setEnabled(on);
            } catch (const std::exception& error) {
                session.showError(this, QStringLiteral("Error!"), error);
            }
        });
        ui->tableModules->setCellWidget(row, 1, enabled);
    }
}

void DifferenceModeWidget::showStatus()
{
    ui->labelStatus->setText(network ? QString::fromStdString(eDifferenceModeStatus_ToString(network->Difference()->Status()))
                                     : QString());
}

void DifferenceModeWidget::on_btnStart_clicked()
{
    if (!network)
        return;
    try {
        BusyCursor busy;
        network->Difference()->Start();
        QElapsedTimer clock;
        clock.start();
        // Looks at the status until it reads Started or StartLimitMs passes, pausing 200000
        // microseconds (0.2 s) between looks, so about 25 looks at most; running out of time
        // raises no error.
        session.pollWhile(
            [&] {
                return network->Difference()->Status() != eDifferenceModeStatus::Started &&
                       clock.elapsed() < StartLimitMs;
            },
            200000);
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    // Runs after success or failure, so the label shows whatever status the network reports.
    showStatus();
}

void DifferenceModeWidget::on_btnStop_clicked()
{
    if (!network)
        return;
    try {
        BusyCursor busy;
        // Stopping reads every enabled module's results.
        network->Difference()->Stop();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    showStatus();
    // Results are shown even when Stop failed, from whatever each enabled module holds.
    showResults(ui->tableResults);
}

void DifferenceModeWidget::on_btnReadDifference_clicked()
{
    if (!network)
        return;
    try {
        BusyCursor busy;
        // Only enabled modules are read; an exception ends the loop, leaving later modules unread.
        for (int m = 0; m < network->ModuleCount(); ++m) {
            KyraxModule* module = network->GetModule(static_cast<unsigned>(m));
            if (module->Difference()->Enabled())
                module->Difference()->ReadDifference();
        }
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    showResults(ui->tableResults);
}

// Rebuilds header and rows on each call, one row per enabled module in network order: with modules
// 0 and 2 enabled, module 2 lands in row 1.
void DifferenceModeWidget::showResults(QTableWidget* table) const
{
    setTableHeader(table, {tr("Module"), tr("Readings"), tr("Max"), tr("Min"), tr("Sum"), tr("Diff"), tr("Max Counts"),
                           tr("Min Counts"), tr("Sum Counts"), tr("Diff Counts"), tr("Error")});
    table->setRowCount(0);
    if (!network)
        return;
    int row = 0;
    for (int m = 0; m < network->ModuleCount(); ++m) {
        KyraxModule* module = network->GetModule(static_cast<unsigned>(m));
        if (!module->Difference()->Enabled())
            continue;
        const DifferenceResults r = module->Difference()->Results();
        setTableRow(table, row++,
                    {QString::fromStdString(module->ModuleID()), QString::number(r.readingCount),
                     QString::number(r.max, 'f', 5), QString::number(r.min, 'f', 5), QString::number(r.sum, 'f', 5),
                     QString::number(r.diff, 'f', 5), QString::number(r.maxCounts), QString::number(r.minCounts),
                     QString::number(r.sumCounts), QString::number(r.diffCounts),
                     QString::number(static_cast<int>(r.error))});
    }
}

void DifferenceModeWidget::on_btnResults_clicked()
{
    // Deletes itself on close and is filled once, so it shows the results as they stood when it
    // opened.
    auto* dialog = new DialogDifferenceResults(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    showResults(dialog->table());
    dialog->show();
}

} // namespace KyraxLibraryTest
