// The selected module: its information, single and continuous readings with a
// live plot, the reading rate, its status, and the widget of its kind.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class KyraxModuleWidget;
}

namespace KyraxLibraryTest {

class GuiSession;
class ReadingPlot;

class KyraxModuleWidget : public QWidget {
    Q_OBJECT
public:
    explicit KyraxModuleWidget(GuiSession& session, QWidget* parent = nullptr);
    ~KyraxModuleWidget() override;

    // Null clears the tab. Stops a continuous reading of the previous module.
    void setModule(KyraxLibrary::KyraxModule* module);
    void stopContinuous();
    bool Continuous() const { return continuous.isActive(); }
    // How long "Time Readings" reads; five seconds unless a test shortens it.
    void setTimingSeconds(int seconds) { timingSeconds = seconds; }
    ReadingPlot* plot() const { return livePlot; }

private slots:
    void on_btnRead_clicked();
    void on_btnStartContinuous_clicked();
    void on_btnStopContinuous_clicked();
    void on_btnTimeReadings_clicked();
    void on_btnGetStatus_clicked();
    void readContinuously();

private:
    void showInformation();
    double readOnce();

    std::unique_ptr<Ui::KyraxModuleWidget> ui;
    GuiSession& session;
    KyraxLibrary::KyraxModule* module = nullptr;
    QWidget* kindWidget = nullptr;
    ReadingPlot* livePlot;
    QTimer continuous;
    int timingSeconds = 5;
};

} // namespace KyraxLibraryTest
