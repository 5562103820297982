// Buffered mode: per-module enable, mode and reading interval, the network's
// master, start / sample / stop, and the collected readings.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <memory>

namespace Ui {
class BufferedModeWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class BufferedModeWidget : public QWidget {
    Q_OBJECT
public:
    explicit BufferedModeWidget(GuiSession& session, QWidget* parent = nullptr);
    ~BufferedModeWidget() override;

    void setNetwork(KyraxLibrary::KyraxNetwork* network);
    // The module the "current module" results are for.
    void setCurrentModule(int index) { currentModule = index; }

private slots:
    void on_btnStart_clicked();
    void on_btnSample_clicked();
    void on_btnStop_clicked();
    void on_btnCurrentResults_clicked();
    void on_btnAllResults_clicked();

private:
    enum Column { ColumnModule, ColumnEnabled, ColumnMode, ColumnInterval, ColumnCount };
    void fillModules();
    void applySettings();
    void showStatus();

    std::unique_ptr<Ui::BufferedModeWidget> ui;
    GuiSession& session;
    KyraxLibrary::KyraxNetwork* network = nullptr;
    int currentModule = -1;
};

} // namespace KyraxLibraryTest
