// Two-point mastering of an air gauge: the user sets the gauge on the small
// and the large master in turn, captures the pressure the sensor reads at
// each, gives the size each master stands for, and applies the pair.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QDialog>

#include <memory>

namespace Ui {
class AGMMaster;
}

namespace KyraxLibraryTest {

class GuiSession;

class AGMMaster : public QDialog {
    Q_OBJECT
public:
    AGMMaster(KyraxLibrary::KyraxModuleAGM* module, GuiSession& session, QWidget* parent = nullptr);
    ~AGMMaster() override;

signals:
    // The module took the new mastering (and re-read its identity).
    void masteringApplied();

private slots:
    void on_btnCaptureMin_clicked();
    void on_btnCaptureMax_clicked();
    void on_btnApplyMastering_clicked();

private:
    void showError(const std::exception& error);
    void showError(const QString& text);

    std::unique_ptr<Ui::AGMMaster> ui;
    KyraxLibrary::KyraxModuleAGM* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
