// Difference mode: per-module enable, start / stop, read the differences, and
// the results table.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <memory>

class QTableWidget;

namespace Ui {
class DifferenceModeWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

// Needs setNetwork with a network before its buttons act; until then the handlers return at once.
class DifferenceModeWidget : public QWidget {
    Q_OBJECT
public:
    explicit DifferenceModeWidget(GuiSession& session, QWidget* parent = nullptr);
    ~DifferenceModeWidget() override;

    void setNetwork(KyraxLibrary::KyraxNetwork* network);

private slots:
    void on_btnStart_clicked();
    void on_btnStop_clicked();
    void on_btnReadDifference_clicked();
    void on_btnResults_clicked();

private:
    void fillModules();
    void showStatus();
    // Takes the target table so the embedded results and the pop-up dialog share one fill routine.
    void showResults(QTableWidget* table) const;

    std::unique_ptr<Ui::DifferenceModeWidget> ui;
    GuiSession& session;
    // Not owned and may be null; the handlers and showResults check it before touching the
    // library.
    KyraxLibrary::KyraxNetwork* network = nullptr;
};

} // namespace KyraxLibraryTest
