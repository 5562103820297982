/*
 * Builds the test application's main window around one KyraxServer: a table of its networks with a
 * connect button per row, a capability and speed panel, a module list, and one tab per mode
 * widget. Each of those depends on the selected table row, read by currentNetwork. Selecting a row
 * runs showNetwork, which hands the network to the mode widgets and calls fillModuleList. That in
 * turn calls on_listModules_currentRowChanged to give the module widgets their module. Any action
 * that can remove or reorder modules first detaches the module widgets, then rebuilds the list.
 * Closing stops every acquisition and waits for any polling loop before it disconnects.
 */
#include "MainWindow.h"

#include "BufferedModeWidget.h"
#include "DifferenceModeWidget.h"
#include "DynamicWidget.h"
#include "KyraxModuleWidget.h"
#include "NetworkDocuments.h"
#include "ReadBurstWidget.h"
#include "ReferenceMarkWidget.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {

const QString ErrorTitle = QStringLiteral("Error!");
const QString XmlFilter = QStringLiteral("Kyrax XML files (*.xml)");

// Column indexes of the network table; ColumnCount is one past the last, so it doubles as the
// column count and needs to stay last.
enum NetworkColumn { ColumnName, ColumnDescription, ColumnType, ColumnState, ColumnButton, ColumnCount };

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// One list entry per module, in the form "<id>  <type>" with two spaces between; the module must
// be non-null.
QString moduleLine(KyraxModule* module)
{
    return text(module->ModuleID()) + QStringLiteral("  ") + text(eModuleType_ToString(module->ModuleType()));
}

} // namespace

// The default NetworkSource, which fills the registry from whatever FindNetworks discovers.
void MainWindow::findConfiguredNetworks(KyraxNetworks& networks)
{
    networks.FindNetworks();
}

MainWindow::MainWindow(Prompts& prompts, const NetworkSource& source, QWidget* parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::MainWindow>()),
      session(prompts),
      kyraxServer(std::make_unique<KyraxServer>())
{
    ui->setupUi(this);
    // The tab widgets are made without a parent; adding them to a layout reparents them to the
    // window, which then deletes them.
    moduleWidget = new KyraxModuleWidget(session);
    ui->tabModuleLayout->addWidget(moduleWidget);
    bufferedWidget = new BufferedModeWidget(session);
    ui->tabBufferedLayout->addWidget(bufferedWidget);
    refMarkWidget = new ReferenceMarkWidget(session);
    ui->tabRefMarkLayout->addWidget(refMarkWidget);
    differenceWidget = new DifferenceModeWidget(session);
    ui->tabDifferenceLayout->addWidget(differenceWidget);
    // The dynamic tab is the only one that gets the server as well as the session.
    dynamicWidget = new DynamicWidget(session, *kyraxServer);
    ui->tabDynamicLayout->addWidget(dynamicWidget);
    readBurstWidget = new ReadBurstWidget(session);
    ui->tabReadburstLayout->addWidget(readBurstWidget);

    ui->labelPartNumber->setText(text(kyraxServer->LibraryPartNumber()));
    ui->labelVersion->setText(text(kyraxServer->LibraryVersion()));
    ui->labelBuildDate->setText(text(kyraxServer->LibraryBuildDate()));

    QSettings settings;
    // Restores the size and position saved by closeEvent; an empty value on first run leaves the
    // default geometry.
    restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray());
    // Reopens the tab that was current at the last close, or the first tab if nothing was saved.
    ui->tabWidget->setCurrentIndex(settings.value(QStringLiteral("window/tab"), 0).toInt());

    // A failing source does not stop construction: the table is still filled from whatever reached
    // the registry.
    try {
        source(*kyraxServer->Networks());
    } catch (const std::exception& error) {
        // The networks read before the fault stay usable.
        QTimer::singleShot(0, this, [this, message = QString::fromStdString(error.what())] {
            session.prompts.critical(this, ErrorTitle, message);
        });
    }
    fillNetworkTable();
    showNetwork();
}

MainWindow::~MainWindow()
{
    // The widgets let go of the modules before the server frees them.
    moduleWidget->setModule(nullptr);
    refMarkWidget->setModule(nullptr);
    readBurstWidget->setNetwork(nullptr);
    bufferedWidget->setNetwork(nullptr);
    differenceWidget->setNetwork(nullptr);
    dynamicWidget->setNetwork(nullptr);
}

void MainWindow::showError(const std::exception& error)
{
    session.showError(this, ErrorTitle, error);
}

KyraxNetwork* MainWindow::currentNetwork() const
{
    // The selected row, not the current cell: focus changes move the latter.
    const QModelIndexList selected = ui->tableNetworks->selectionModel()->selectedRows();
    // With nothing selected the row is -1, which the range check below turns into null. A row
    // beyond the registry's count gives null as well.
    const int row = selected.isEmpty() ? -1 : selected.front().row();
    KyraxNetworks* networks = kyraxServer->Networks();
    if (row < 0 || static_cast<unsigned>(row) >= networks->Count())
        return nullptr;
    return networks->Network(static_cast<unsigned>(row));
}

void MainWindow::fillNetworkTable()
{
    QTableWidget* table = ui->tableNetworks;
    table->setColumnCount(ColumnCount);
    table->setHorizontalHeaderLabels({QStringLiteral("Network Name"), QStringLiteral("Description"),
                                      QStringLiteral("Type"), QStringLiteral("State"), QString()});
    // The registry's unsigned count is cast to int because Qt counts rows as int.
    const int count = static_cast<int>(kyraxServer->Networks()->Count());
    table->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        auto* button = new QPushButton;
        // The button records its row, so the one shared slot can tell which network was clicked.
        button->setProperty("networkRow", row);
        // Out of the tab chain: focus handed on from a button being disabled
        // elsewhere would otherwise land here and make this row the current
        // network behind the user's back.
        button->setFocusPolicy(Qt::ClickFocus);
        connect(button, &QPushButton::clicked, this, &MainWindow::tableNetConnectionButton_clicked);
        table->setCellWidget(row, ColumnButton, button);
        showNetworkRow(row);
    }
    table->resizeColumnsToContents();
    // Makes the first row current once the table is filled; the constructor still calls
    // showNetwork itself straight afterwards.
    if (count > 0)
        table->setCurrentCell(0, 0);
}

void MainWindow::showNetworkRow(int row)
{
    // Rewrites the text cells and the button label of one row from the network's live state. Each
    // call replaces the cell items.
    KyraxNetwork* network = kyraxServer->Networks()->Network(static_cast<unsigned>(row));
    const bool connected = network->IsConnected();
    const QStringList cells = {text(network->NetworkName()), text(network->Description()),
                               text(eNetworkType_ToString(network->NetworkType())),
                               connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected")};
    for (int column = 0; column < cells.size(); ++column)
        ui->tableNetworks->setItem(row, column, new QTableWidgetItem(cells[column]));
    // The cast fails only for a row without a button widget, and then the label is left alone.
    if (auto* button = qobject_cast<QPushButton*>(ui->tableNetworks->cellWidget(row, ColumnButton)))
        button->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
}

void MainWindow::tableNetConnectionButton_clicked()
{
    // Only works when called through a button signal, since sender() is null on a direct call.
    const int row = sender()->property("networkRow").toInt();
    KyraxNetwork* network = kyraxServer->Networks()->Network(static_cast<unsigned>(row));
    try {
        BusyCursor busy;
        if (network->IsConnected())
            network->Disconnect();
        else
            network->Connect();
    } catch (const std::exception& error) {
        showError(error);
    }
    // The row is refreshed even after a failure, so it shows whatever state the network ended in.
    showNetworkRow(row);
    // The details panel and the module list are rebuilt only when the toggled network is the
    // selected one.
    if (currentNetwork() == network)
        showNetwork();
}

void MainWindow::on_tableNetworks_itemSelectionChanged()
{
    showNetwork();
}

void MainWindow::on_btnConnectAll_clicked()
{
    KyraxNetworks* networks = kyraxServer->Networks();
    bool failed = false;
    try {
        BusyCursor busy;
        networks->ConnectAll();
        // The check is not skipped when ConnectAll returns normally: any network still
        // disconnected counts as a failure. Once failed is true, the short-circuit stops calling
        // IsConnected.
        for (unsigned i = 0; i < networks->Count(); ++i)
            failed = failed || !networks->Network(i)->IsConnected();
    } catch (const std::exception&) {
        // The exception text is dropped; a single general message is shown below instead.
        failed = true;
    }
    // Every row is refreshed, because ConnectAll may have connected some networks before it
    // failed.
    for (int row = 0; row < ui->tableNetworks->rowCount(); ++row)
        showNetworkRow(row);
    showNetwork();
    if (failed)
        session.prompts.critical(this, ErrorTitle, QStringLiteral("Failed to connect to all network(s)."));
}

void MainWindow::on_btnDisconnectAll_clicked()
{
    try {
        BusyCursor busy;
        kyraxServer->Networks()->DisconnectAll();
    } catch (const std::exception& error) {
        showError(error);
    }
    for (int row = 0; row < ui->tableNetworks->rowCount(); ++row)
        showNetworkRow(row);
    showNetwork();
}

void MainWindow::on_action_Decode_Error_triggered()
{
    // An empty optional means the user cancelled, and nothing is shown.
    const std::optional<int> code =
        session.prompts.askInteger(this, QStringLiteral("Kyrax Error Decoder"), QStringLiteral("Please enter the error code."));
    if (!code)
        return;
    session.prompts.information(this, QStringLiteral("Kyrax Error Decoder"),
                                QStringLiteral("Error Decode:\n") + text(kyraxServer->GetErrorDescription(*code)));
}

void MainWindow::on_actionE_xit_triggered()
{
    close();
}

void MainWindow::on_action_About_triggered()
{
    session.prompts.information(this, QStringLiteral("About"),
                                QStringLiteral("Kyrax Library Test\nLibrary ") + text(kyraxServer->LibraryVersion()));
}

void MainWindow::showNetwork()
{
    KyraxNetwork* network = currentNetwork();
    // Pairs each capability label with the query that fills it. A new capability needs only one
    // more entry here.
    const std::vector<std::pair<QLabel*, std::function<bool(KyraxNetwork*)>>> capabilities = {
        {ui->labelCapBuffered, [](KyraxNetwork* n) { return n->BufferedCapable(); }},
        {ui->labelCapBufferedExternal, [](KyraxNetwork* n) { return n->BufferedExternalSourceCapable(); }},
        {ui->labelCapDynamic, [](KyraxNetwork* n) { return n->DynamicCapable(); }},
        {ui->labelCapDynamic2, [](KyraxNetwork* n) { return n->Dynamic2Capable(); }},
        {ui->labelCapDynamicExternal, [](KyraxNetwork* n) { return n->DynamicExternalSourceCapable(); }},
        {ui->labelCapReadBurst, [](KyraxNetwork* n) { return n->ReadBurstCapable(); }},
        {ui->labelCapLowSpeed, [](KyraxNetwork* n) { return n->SpeedAvailable(eNetSpeed::Low); }},
        {ui->labelCapHighSpeed, [](KyraxNetwork* n) { return n->SpeedAvailable(eNetSpeed::High); }},
        {ui->labelCapUltraHighSpeed, [](KyraxNetwork* n) { return n->SpeedAvailable(eNetSpeed::UltraHigh); }},
    };
    for (const auto& [label, capable] : capabilities)
        label->setText(network && capable(network) ? QStringLiteral("Yes") : QStringLiteral("No"));
    ui->listSpeeds->clear();
    ui->labelCurrentSpeed->clear();
    if (network) {
        // The list is filled with the same strings that on_btnSetSpeed_clicked parses back into an
        // eNetSpeed.
        for (eNetSpeed speed : network->AvailableSpeeds())
            ui->listSpeeds->addItem(text(eNetSpeed_ToString(speed)));
        ui->labelCurrentSpeed->setText(text(eNetSpeed_ToString(network->NetSpeed())));
    }
    readBurstWidget->setNetwork(network);
    bufferedWidget->setNetwork(network);
    differenceWidget->setNetwork(network);
    dynamicWidget->setNetwork(network);
    // A change of network always goes back to the first module.
    fillModuleList(0);
}

void MainWindow::fillModuleList(int selectRow)
{
    KyraxNetwork* network = currentNetwork();
    // Blocks the list's signals while it is cleared and refilled, so
    // on_listModules_currentRowChanged runs just once, through the explicit call below, with the
    // final row.
    const QSignalBlocker quiet(ui->listModules);
    ui->listModules->clear();
    const int count = network ? network->ModuleCount() : 0;
    for (int i = 0; i < count; ++i)
        ui->listModules->addItem(moduleLine(network->GetModule(static_cast<unsigned>(i))));
    // Clamps the wanted row into the list. For example, 5 with three modules gives 2, -1 gives 0,
    // and an empty list gives -1, so no module is selected.
    const int row = count == 0 ? -1 : std::clamp(selectRow, 0, count - 1);
    ui->listModules->setCurrentRow(row);
    on_listModules_currentRowChanged(row);
    readBurstWidget->setNetwork(network);
    bufferedWidget->setNetwork(network);
    differenceWidget->setNetwork(network);
    dynamicWidget->setNetwork(network);
}

void MainWindow::on_listModules_currentRowChanged(int row)
{
    KyraxNetwork* network = currentNetwork();
    KyraxModule* module = nullptr;
    // A streaming network answers no module commands until its collection
    // ends: the module tab stays empty rather than wait for it.
    const eDynamicState state = network ? network->Dynamic()->DynamicState() : eDynamicState::Inactive;
    const bool streaming = state == eDynamicState::Reading || state == eDynamicState::Processing;
    // Any row outside the module list, including -1, leaves module null and clears the module tab.
    if (network && !streaming && row >= 0 && row < network->ModuleCount())
        module = network->GetModule(static_cast<unsigned>(row));
    moduleWidget->setModule(module);
    refMarkWidget->setModule(module);
    // The buffered tab gets the raw row, even while streaming or when the row is -1.
    bufferedWidget->setCurrentModule(row);
}

void MainWindow::on_btnSetSpeed_clicked()
{
    KyraxNetwork* network = currentNetwork();
    if (!network)
        return;
    QListWidgetItem* chosen = ui->listSpeeds->currentItem();
    if (!chosen) {
        session.prompts.critical(this, ErrorTitle, QStringLiteral("A speed to set has not been selected."));
        return;
    }
    try {
        BusyCursor busy;
        // The chosen text is turned back into a speed. A network that refuses it reports through
        // showError.
        network->setNetSpeed(eNetSpeed_FromString(chosen->text().toStdString()));
    } catch (const std::exception& error) {
        showError(error);
    }
    // Shows the speed the network reports afterwards, so after a failure the old speed stays on
    // display.
    ui->labelCurrentSpeed->setText(text(eNetSpeed_ToString(network->NetSpeed())));
}

void MainWindow::on_btnHotswap_clicked()
{
    KyraxNetwork* network = currentNetwork();
    if (!network)
        return;
    try {
        BusyCursor busy;
        network->FindHotswapped();
    } catch (const std::exception& error) {
        showError(error);
    }
    // Keeps the current position; fillModuleList clamps it if modules went away.
    fillModuleList(ui->listModules->currentRow());
}

void MainWindow::on_btnPing_clicked()
{
    KyraxNetwork* network = currentNetwork();
    if (!network)
        return;
    try {
        BusyCursor busy;
        // Ping returns how many modules it added, and that number is what the box reports.
        const int added = network->Ping();
        session.prompts.information(this, QStringLiteral("Ping"),
                                    QStringLiteral("Modules added: ") + QString::number(added));
    } catch (const std::exception& error) {
        showError(error);
    }
    fillModuleList(ui->listModules->currentRow());
}

void MainWindow::on_btnNotify_clicked()
{
    KyraxNetwork* network = currentNetwork();
    if (!network)
        return;
    try {
        network->BeginNotifying();
    } catch (const std::exception& error) {
        showError(error);
        // If notifying never began there is nothing to wait for, and the list is left as it was.
        return;
    }
    {
        BusyCursor busy;
        // Stays in this call, polling, until the network stops notifying; that happens either on
        // its own or through on_btnStopNotify_clicked during the loop. The braces end the busy
        // cursor before the list is rebuilt.
        session.pollWhile([network] { return network->Notifying(); }, 50);
    }
    // If the window started closing during the wait, its widgets are not rebuilt.
    if (!session.Closing())
        fillModuleList(0);
}

void MainWindow::on_btnStopNotify_clicked()
{
    if (KyraxNetwork* network = currentNetwork()) {
        try {
            network->CancelNotifying();
        } catch (const std::exception& error) {
            showError(error);
        }
    }
}

void MainWindow::on_btnAddModule_clicked()
{
    KyraxNetwork* network = currentNetwork();
    if (!network)
        return;
    const std::optional<QString> id =
        session.prompts.askText(this, QStringLiteral("Add module by ID"), QStringLiteral("Enter the module kyrax identity."));
    // A cancelled dialog or an identity that is only spaces adds nothing.
    if (!id || id->trimmed().isEmpty())
        return;
    try {
        BusyCursor busy;
        // The trimmed identity is passed, with an empty string as the second argument.
        network->AddModule(id->trimmed().toStdString(), std::string());
    } catch (const std::exception& error) {
        showError(error);
    }
    // Selects the last row. That is the new module if it was appended, or the old last one if
    // adding failed; an empty list gives -1, which fillModuleList turns into no selection.
    fillModuleList(network->ModuleCount() - 1);
}

void MainWindow::on_btnDeleteModule_clicked()
{
    KyraxNetwork* network = currentNetwork();
    const int row = ui->listModules->currentRow();
    if (!network || row < 0)
        return;
    // The module widgets drop the module before it is deleted, so they never hold a pointer to a
    // module the network has removed.
    moduleWidget->setModule(nullptr);
    refMarkWidget->setModule(nullptr);
    try {
        BusyCursor busy;
        network->DeleteModule(row);
    } catch (const std::exception& error) {
        showError(error);
    }
    // The same row now holds the next module, or it is clamped to the new last module once the end
    // is deleted.
    fillModuleList(row);
}

void MainWindow::on_btnClearModules_clicked()
{
    KyraxNetwork* network = currentNetwork();
    if (!network)
        return;
    moduleWidget->setModule(nullptr);
    refMarkWidget->setModule(nullptr);
    try {
        BusyCursor busy;
        network->ClearModules();
    } catch (const std::exception& error) {
        showError(error);
    }
    fillModuleList(0);
}

void MainWindow::on_btnClearTcons_clicked()
{
    KyraxNetwork* network = currentNetwork();
    if (!network)
        return;
    try {
        BusyCursor busy;
        network->ClearTCons();
    } catch (const std::exception& error) {
        showError(error);
    }
}

void MainWindow::moveModule(int offset)
{
    KyraxNetwork* network = currentNetwork();
    const int row = ui->listModules->currentRow();
    // Offset is -1 for up and +1 for down. A move past either end of the list returns without
    // doing anything.
    const int neighbour = row + offset;
    if (!network || row < 0 || neighbour < 0 || neighbour >= network->ModuleCount())
        return;
    // Detached first, because ApplyRemap reorders the modules the widgets point at.
    moduleWidget->setModule(nullptr);
    refMarkWidget->setModule(nullptr);
    try {
        BusyCursor busy;
        KyraxModule* moved = network->GetModule(static_cast<unsigned>(row));
        KyraxModule* other = network->GetModule(static_cast<unsigned>(neighbour));
        // Remap indexes are list positions; the modules not named keep
        // their order around the two.
        moved->setRemapIndex(neighbour);
        other->setRemapIndex(row);
        network->ApplyRemap();
        // The selection follows the moved module to its new row.
        fillModuleList(neighbour);
    } catch (const std::exception& error) {
        showError(error);
        // After a failure the original row is selected again and the module widgets are
        // reattached.
        fillModuleList(row);
    }
}

void MainWindow::on_btnMoveUp_clicked()
{
    moveModule(-1);
}

void MainWindow::on_btnMoveDown_clicked()
{
    moveModule(+1);
}

void MainWindow::on_btnLoadXML_clicked()
{
    KyraxNetwork* network = currentNetwork();
    if (!network)
        return;
    const QString path = session.prompts.openFile(this, QStringLiteral("Open Kyrax XML"), XmlFilter);
    if (path.isEmpty())
        return;
    // Detached first, because loading a document can replace the network's modules.
    moduleWidget->setModule(nullptr);
    refMarkWidget->setModule(nullptr);
    try {
        BusyCursor busy;
        loadNetworkDocument(*network, path.toStdString());
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error Loading File"), error);
    }
    // The list is rebuilt from the first module whether or not the load succeeded.
    fillModuleList(0);
}

void MainWindow::on_btnSaveXML_clicked()
{
    KyraxNetwork* network = currentNetwork();
    if (!network)
        return;
    QString path = session.prompts.saveFile(this, QStringLiteral("Save Kyrax XML"), XmlFilter);
    if (path.isEmpty())
        return;
    // The extension is added only when missing, and case is ignored, so "net.XML" is kept as it is
    // while "net" becomes "net.xml".
    if (!path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        path += QStringLiteral(".xml");
    try {
        BusyCursor busy;
        saveNetworkDocument(*network, path.toStdString());
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error Saving File"), error);
    }
}

void MainWindow::stopEverything()
{
    // Continuous readings stop first, then the server-wide dynamic collection, then each network's
    // notifying, buffered and difference activity.
    moduleWidget->stopContinuous();
    refMarkWidget->setModule(nullptr);
    readBurstWidget->stopContinuous();
    try {
        // An exception here is swallowed so the loop below still runs.
        kyraxServer->StopAllDynamic();
    } catch (const std::exception&) {
        // Closing goes on: each network is still stopped below.
    }
    KyraxNetworks* networks = kyraxServer->Networks();
    for (unsigned i = 0; i < networks->Count(); ++i) {
        KyraxNetwork* network = networks->Network(i);
        // Each network has its own try, so one failure does not keep the networks after it from
        // being stopped.
        try {
            if (network->Notifying())
                network->CancelNotifying();
            if (network->Buffered()->Status() == eBufferedModeStatus::Reading)
                network->Buffered()->Stop();
            if (network->Difference()->Status() == eDifferenceModeStatus::Started)
                network->Difference()->Stop();
        } catch (const std::exception&) {
            // A network that cannot stop cleanly is disconnected anyway.
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Set before anything else, so any polling loop on the stack sees it and returns.
    session.setClosing();
    stopEverything();
    // closeEvent runs again after each 10 ms retry, repeating stopEverything, until no polling
    // loop is left.
    if (session.ActiveLoops() > 0) {
        // A polling loop is still on the stack below us; it sees the closing
        // flag at its next look and returns, and the window closes then.
        event->ignore();
        QTimer::singleShot(10, this, &QWidget::close);
        return;
    }
    // Reached only after every polling loop has returned.
    dynamicWidget->stopWatching();
    try {
        kyraxServer->Networks()->DisconnectAll();
    } catch (const std::exception&) {
        // Nothing is left to tell: the window is going.
    }
    // Saves the values the constructor restores, under the same keys.
    QSettings settings;
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("window/tab"), ui->tabWidget->currentIndex());
    event->accept();
}

} // namespace KyraxLibraryTest
