// A WHT_M (or WMM_A) hand tool's settings in its ">>>" dialect: buttons,
// buzzer, LEDs, display mode and orientation, power-off time and each
// channel's displayed resolution.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class WHT_M_Settings_Dialog;
}

namespace KyraxLibraryTest {

class GuiSession;

class WHT_M_Settings_Dialog : public QDialog {
    Q_OBJECT
public:
    WHT_M_Settings_Dialog(KyraxLibrary::WCM_Device* device, GuiSession& session, QWidget* parent = nullptr);
    ~WHT_M_Settings_Dialog() override;

private slots:
    void on_btnRead_clicked();
    void on_btnApply_clicked();
    void on_btnReadResolution_clicked();
    void on_btnSetResolution_clicked();
    void on_btnResetFactory_clicked();

private:
    // Runs one exchange with the tool, telling the user to wait meanwhile;
    // false (after the error box) when the tool refused or did not answer.
    bool exchange(const QString& what, const std::function<void()>& work);

    std::unique_ptr<Ui::WHT_M_Settings_Dialog> ui;
    KyraxLibrary::WCM_Device* device;
    // Taken from the device for each exchange: the device replaces it when
    // it learns another type.
    KyraxLibrary::WCM_DeviceSettings_WHTM* settings = nullptr;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
