// The air gauge's display and limit settings: what its display shows and how
// it is turned, the tolerance limits in the display unit, the pressure output
// and the passcode.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QDialog>

#include <memory>

namespace Ui {
class AGMConfigurationDialog;
}

namespace KyraxLibraryTest {

class GuiSession;

class AGMConfigurationDialog : public QDialog {
    Q_OBJECT
public:
    AGMConfigurationDialog(KyraxLibrary::KyraxModuleAGM* module, GuiSession& session, QWidget* parent = nullptr);
    ~AGMConfigurationDialog() override;

private slots:
    void on_btnRead_clicked();
    void on_btnApply_clicked();
    void on_btnFactoryReset_clicked();

private:
    void showError(const std::exception& error);

    std::unique_ptr<Ui::AGMConfigurationDialog> ui;
    KyraxLibrary::KyraxModuleAGM* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
