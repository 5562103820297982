// The main window: the server and its networks, the selected network, and one
// tab per module view and acquisition mode.
#pragma once

#include "GuiSession.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <QMainWindow>

#include <functional>
#include <memory>

namespace Ui {
class MainWindow;
}

namespace KyraxLibraryTest {

class KyraxModuleWidget;
class ReadBurstWidget;
class BufferedModeWidget;
class DifferenceModeWidget;
class DynamicWidget;
class ReferenceMarkWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Fills the server's registry; the program reads the settings files.
    using NetworkSource = std::function<void(KyraxLibrary::KyraxNetworks&)>;
    // The default source; it only calls FindNetworks on the registry it is given.
    static void findConfiguredNetworks(KyraxLibrary::KyraxNetworks& networks);

    // The source is called once during construction with the server's network registry. An
    // exception it throws is shown after construction and is not passed on.
    MainWindow(Prompts& prompts, const NetworkSource& source = findConfiguredNetworks, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The server is owned by the window; the reference lasts only as long as the window does.
    KyraxLibrary::KyraxServer& server() { return *kyraxServer; }
    // Null when no table row is selected or the selected row is outside the registry.
    KyraxLibrary::KyraxNetwork* currentNetwork() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    // Unlike the on_ slots, which setupUi connects by name, this one is connected to each row's
    // button in fillNetworkTable.
    void tableNetConnectionButton_clicked();
    void on_tableNetworks_itemSelectionChanged();
    void on_btnConnectAll_clicked();
    void on_btnDisconnectAll_clicked();
    void on_action_Decode_Error_triggered();
    void on_actionE_xit_triggered();
    void on_action_About_triggered();
    void on_btnSetSpeed_clicked();
    void on_listModules_currentRowChanged(int row);
    void on_btnHotswap_clicked();
    void on_btnPing_clicked();
    void on_btnNotify_clicked();
    void on_btnStopNotify_clicked();
    void on_btnAddModule_clicked();
    void on_btnDeleteModule_clicked();
    void on_btnClearModules_clicked();
    void on_btnClearTcons_clicked();
    void on_btnMoveUp_clicked();
    void on_btnMoveDown_clicked();
    void on_btnLoadXML_clicked();
    void on_btnSaveXML_clicked();

private:
    void fillNetworkTable();
    void showNetworkRow(int row);
    void showNetwork();
    // selectRow is clamped into the list, so callers may pass the current row or -1.
    void fillModuleList(int selectRow);
    // Swaps the selected module with the one offset rows away through the network's remap.
    void moveModule(int offset);
    void stopEverything();
    void showError(const std::exception& error);

    std::unique_ptr<Ui::MainWindow> ui;
    GuiSession session;
    // Declared after session, so it is destroyed before it. The child tab widgets are deleted
    // later by the QWidget base, which is why the destructor detaches them from modules and
    // networks first.
    std::unique_ptr<KyraxLibrary::KyraxServer> kyraxServer;
    // Non-owning; the window deletes these as its children.
    KyraxModuleWidget* moduleWidget;
    ReadBurstWidget* readBurstWidget;
    BufferedModeWidget* bufferedWidget;
    DifferenceModeWidget* differenceWidget;
    DynamicWidget* dynamicWidget;
    ReferenceMarkWidget* refMarkWidget;
};

} // namespace KyraxLibraryTest
