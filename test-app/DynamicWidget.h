// Dynamic mode: the network's collection settings, enable / disable /
// prepare, start and stop of every prepared network, and the results of a
// finished collection as a table and a plot.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class DynamicWidget;
}

namespace KyraxLibraryTest {

class GuiSession;
class ReadingPlot;

class DynamicWidget : public QWidget {
    Q_OBJECT
public:
    DynamicWidget(GuiSession& session, KyraxLibrary::KyraxServer& server, QWidget* parent = nullptr);
    ~DynamicWidget() override;

    void setNetwork(KyraxLibrary::KyraxNetwork* network);
    void stopWatching() { watcher.stop(); }
    bool Watching() const { return watcher.isActive(); }
    ReadingPlot* plot() const { return resultsPlot; }

private slots:
    void on_btnEnable_clicked();
    void on_btnDisable_clicked();
    void on_btnPrepare_clicked();
    void on_btnStart_clicked();
    void on_btnStop_clicked();
    void on_btnShowResults_clicked();
    void checkFinished();

private:
    void applySettings();
    void showState();
    void showResults();

    std::unique_ptr<Ui::DynamicWidget> ui;
    GuiSession& session;
    KyraxLibrary::KyraxServer& server;
    KyraxLibrary::KyraxNetwork* network = nullptr;
    ReadingPlot* resultsPlot;
    // Looks at the collections while they run, without blocking the window.
    QTimer watcher;
};

} // namespace KyraxLibraryTest
