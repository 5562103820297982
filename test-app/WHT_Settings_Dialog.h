// A WHT hand tool's settings in its keyword dialect: zero, preset and
// min/max actions, power-down, radio class, buttons and buzzer, display, the
// operation mode and the tolerance limits. Each exchange goes through the
// wireless connection module to the tool.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class WHT_Settings_Dialog;
}

namespace KyraxLibraryTest {

class GuiSession;

class WHT_Settings_Dialog : public QDialog {
    Q_OBJECT
public:
    WHT_Settings_Dialog(KyraxLibrary::WCM_Device* device, GuiSession& session, QWidget* parent = nullptr);
    ~WHT_Settings_Dialog() override;

private slots:
    void on_btnRead_clicked();
    void on_btnApply_clicked();
    void on_btnZero_clicked();
    void on_btnABS_clicked();
    void on_btnSaveZero_clicked();
    void on_btnResetMinMax_clicked();
    void on_btnPreset_clicked();
    void on_btnResetFactory_clicked();

private:
    // Runs one exchange with the tool, telling the user to wait meanwhile;
    // false (after the error box) when the tool refused or did not answer.
    bool exchange(const QString& what, const std::function<void()>& work);

    std::unique_ptr<Ui::WHT_Settings_Dialog> ui;
    KyraxLibrary::WCM_Device* device;
    // Taken from the device for each exchange: the device replaces it when
    // it learns another type.
    KyraxLibrary::WCM_DeviceSettings_WHT* settings = nullptr;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
