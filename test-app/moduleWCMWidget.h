// Wireless connection module: the six pairing slots with each tool's type,
// name, identity, connection and battery, a read and a configuration dialog
// per tool, name and identity editing, and the module's restart, which runs
// on a worker thread because it waits for the module to scan again.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QTimer;

namespace Ui {
class moduleWCMWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class moduleWCMWidget : public QWidget {
    Q_OBJECT
public:
    moduleWCMWidget(KyraxLibrary::KyraxModuleWCM* module, GuiSession& session, QWidget* parent = nullptr);
    ~moduleWCMWidget() override;

    // The slot whose row is selected, or -1.
    int selectedSlot() const;

private slots:
    void deviceReadButton_clicked();
    void deviceConfigButton_clicked();
    void on_tableDevices_itemSelectionChanged();
    void on_btnRefresh_clicked();
    void on_btnSetName_clicked();
    void on_btnSetIdentity_clicked();
    void on_btnRestart_clicked();
    void restartFinished();

private:
    void showError(const std::exception& error);
    void showDevice(int slot);
    void showAllDevices();
    void setRestarting(bool restarting);
    KyraxLibrary::WCM_Device* device(int slot) const;
    int buttonSlot() const;

    std::unique_ptr<Ui::moduleWCMWidget> ui;
    KyraxLibrary::KyraxModuleWCM* module;
    GuiSession& session;
    std::thread restartWorker;
    std::atomic<bool> restartDone{false};
    QTimer* restartPoll = nullptr;
    // Written by the worker, read after it has been joined.
    std::string restartError;
};

} // namespace KyraxLibraryTest
