/*
 * Lets the user set up, run and view a dynamic collection on the chosen network. Enable and
 * Prepare first write the form's rate, module count, interval, collection size and mode through
 * applySettings. Start clears the plot, starts every prepared network on the server and runs a 50
 * ms timer calling checkFinished until the server reports nothing in progress. A complete
 * collection then appears as a table and a plot, for one module or all.
 */
#include "DynamicWidget.h"

#include "GuiSession.h"
#include "ReadingPlot.h"
#include "ResultsTables.h"
#include "ui_DynamicWidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {
const QString DynamicTitle = QStringLiteral("Dynamic Mode");
// Readings a results table or plot shows at most.
constexpr int ShownReadings = 2000;
} // namespace

DynamicWidget::DynamicWidget(GuiSession& session, KyraxServer& server, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::DynamicWidget>()),
      session(session),
      server(server),
      resultsPlot(new ReadingPlot(tr("Dynamic Collection"), tr("Sample")))
{
    ui->setupUi(this);
    ui->plotLayout->addWidget(resultsPlot);
    // Rates are listed fastest first, and the first row is selected so applySettings has a current
    // item to read.
    for (eDynamicRate rate : {eDynamicRate::Rate4K, eDynamicRate::Rate2K, eDynamicRate::Rate1K})
        ui->listRates->addItem(QString::fromStdString(eDynamicRate_ToString(rate)));
    ui->listRates->setCurrentRow(0);
    for (eDynamicMasterMode mode : {eDynamicMasterMode::Instant, eDynamicMasterMode::HoldOff})
        ui->comboMasterMode->addItem(QString::fromStdString(eDynamicMasterMode_ToString(mode)));
    watcher.setInterval(50);
    connect(&watcher, &QTimer::timeout, this, &DynamicWidget::checkFinished);
}

DynamicWidget::~DynamicWidget() = default;

void DynamicWidget::setNetwork(KyraxNetwork* selected)
{
    network = selected;
    ui->comboMaster->clear();
    ui->comboResultModule->clear();
    const int count = network ? network->ModuleCount() : 0;
    for (int i = 0; i < count; ++i) {
        const QString id = QString::fromStdString(network->GetModule(static_cast<unsigned>(i))->ModuleID());
        ui->comboMaster->addItem(id);
        ui->comboResultModule->addItem(id);
    }
    // This entry sits after the modules, so its index equals the module count and showResults
    // treats it as all modules; an empty network lists only this entry.
    ui->comboResultModule->addItem(tr("All Modules"));
    ui->spinModules->setMaximum(std::max(1, count));
    showState();
}

void DynamicWidget::applySettings()
{
    KyraxDynamic* dynamic = network->Dynamic();
    // The rate comes back from the row's text, so the list texts must match what
    // eDynamicRate_ToString gives.
    const eDynamicRate rate = eDynamicRate_FromString(ui->listRates->currentItem()->text().toStdString());
    dynamic->setDynamicRate(rate);
    dynamic->setNumberOfModules(ui->spinModules->value());
    dynamic->setDynamicInterval(ui->spinInterval->value());
    dynamic->setCollectionSize(ui->spinSyncs->value());
    if (ui->radioExternal->isChecked()) {
        // In external mode the chosen module becomes the master; the hold-off value is sent only
        // when the HoldOff master mode is picked, otherwise 0.
        const int master = ui->comboMaster->currentIndex();
        dynamic->setDynamicMode(eDynamicMode::External);
        dynamic->setMasterIndex(master);
        const bool holdOff = ui->comboMasterMode->currentText() ==
                             QString::fromStdString(eDynamicMasterMode_ToString(eDynamicMasterMode::HoldOff));
        const std::string refusal = network->GetModule(static_cast<unsigned>(master))
                                        ->SetupDynamicMaster(ui->spinCountsPerSync->value(),
                                                             holdOff ? ui->spinHoldOff->value() : 0, rate);
        // SetupDynamicMaster answers with text; a non-empty answer becomes an exception, so the
        // calling handler shows it and skips its enable or prepare step, while the settings
        // written above stay written.
        if (!refusal.empty())
            throw std::runtime_error(refusal);
    } else {
        dynamic->setDynamicMode(eDynamicMode::Normal);
    }
}

void DynamicWidget::showState()
{
    ui->labelState->setText(network ? QString::fromStdString(eDynamicState_ToString(network->Dynamic()->DynamicState()))
                                    : QString());
}

void DynamicWidget::on_btnEnable_clicked()
{
    if (!network)
        return;
    try {
        applySettings();
        network->Dynamic()->setEnabled(true);
    } catch (const std::exception& error) {
        session.showError(this, DynamicTitle, error);
    }
    showState();
}

void DynamicWidget::on_btnDisable_clicked()
{
    if (!network)
        return;
    try {
        network->Dynamic()->setEnabled(false);
    } catch (const std::exception& error) {
        session.showError(this, DynamicTitle, error);
    }
    showState();
}

void DynamicWidget::on_btnPrepare_clicked()
{
    if (!network)
        return;
    try {
        BusyCursor busy;
        applySettings();
        network->Dynamic()->Prepare();
    } catch (const std::exception& error) {
        session.showError(this, DynamicTitle, error);
    }
    showState();
}

void DynamicWidget::on_btnStart_clicked()
{
    try {
        BusyCursor busy;
        resultsPlot->clear();
        // Starts through the server, not this network, so every prepared network runs; this
        // handler does not check for a network.
        server.StartAllDynamic();
        watcher.start();
    } catch (const std::exception& error) {
        session.showError(this, DynamicTitle, error);
    }
    showState();
}

void DynamicWidget::on_btnStop_clicked()
{
    try {
        BusyCursor busy;
        server.StopAllDynamic();
    } catch (const std::exception& error) {
        session.showError(this, DynamicTitle, error);
    }
    // Checks at once, so a stop that ends the collection stops the timer and shows results without
    // waiting for a tick.
    checkFinished();
}

void DynamicWidget::checkFinished()
{
    showState();
    // The timer keeps running while any collection is in progress; results appear only for this
    // widget's network and only once it is Complete.
    if (server.DynamicInProgress())
        return;
    watcher.stop();
    if (network && network->Dynamic()->DynamicState() == eDynamicState::Complete)
        showResults();
}

void DynamicWidget::on_btnShowResults_clicked()
{
    if (network)
        showResults();
}

void DynamicWidget::showResults()
{
    try {
        KyraxDynamicData* data = network->Dynamic()->DynamicData();
        if (!data)
            return;
        const int modules = data->ModuleCount();
        // Shows at most ShownReadings samples from FirstReading on: with 5000 readings starting at
        // 100, samples 100 to 2099 appear.
        const int readings = std::min(data->ReadingCount(), ShownReadings);
        const int first = data->FirstReading();
        const int chosen = ui->comboResultModule->currentIndex();
        // Any index outside the modules, the All Modules entry or no selection (-1), shows every
        // module.
        const bool all = chosen < 0 || chosen >= modules;
        QStringList header = {tr("Sample")};
        for (int m = 0; m < modules; ++m)
            if (all || m == chosen)
                header << QString::fromStdString(network->GetModule(static_cast<unsigned>(m))->ModuleID());
        setTableHeader(ui->tableResults, header);
        ui->tableResults->setRowCount(readings);
        resultsPlot->clear();
        for (int m = 0; m < modules; ++m) {
            if (!all && m != chosen)
                continue;
            QVector<QPointF> points;
            for (int r = 0; r < readings; ++r)
                points.append(QPointF(first + r, data->GetReadingInCounts(m, first + r)));
            // Series names come from the header: column m + 1 when all modules are shown,
            // otherwise the single module's column 1.
            resultsPlot->showSeries(header[all ? m + 1 : 1], points);
        }
        for (int r = 0; r < readings; ++r) {
            QStringList cells = {QString::number(first + r)};
            for (int m = 0; m < modules; ++m)
                if (all || m == chosen)
                    cells << QString::number(data->GetReadingInCounts(m, first + r));
            setTableRow(ui->tableResults, r, cells);
        }
    } catch (const std::exception& error) {
        session.showError(this, DynamicTitle, error);
    }
}

} // namespace KyraxLibraryTest
