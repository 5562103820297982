// Readbursts of a whole network: every module read in one exchange, in counts
// or units, once, continuously into a live plot, or timed.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class ReadBurstWidget;
}

namespace KyraxLibraryTest {

class GuiSession;
class ReadingPlot;

class ReadBurstWidget : public QWidget {
    Q_OBJECT
public:
    explicit ReadBurstWidget(GuiSession& session, QWidget* parent = nullptr);
    ~ReadBurstWidget() override;

    void setNetwork(KyraxLibrary::KyraxNetwork* network);
    void stopContinuous();
    void setTimingSeconds(int seconds) { timingSeconds = seconds; }
    ReadingPlot* plot() const { return livePlot; }

private slots:
    void on_btnReadCounts_clicked();
    void on_btnReadUnits_clicked();
    void on_btnTimeReadings_clicked();
    void on_checkContinuous_toggled(bool on);
    void burstAgain();

private:
    // One readburst shown in the table (and the plot while continuous);
    // throws what the library throws.
    void readBurst(bool units);

    std::unique_ptr<Ui::ReadBurstWidget> ui;
    GuiSession& session;
    KyraxLibrary::KyraxNetwork* network = nullptr;
    ReadingPlot* livePlot;
    QTimer continuous;
    bool continuousUnits = false;
    int timingSeconds = 5;
};

} // namespace KyraxLibraryTest
