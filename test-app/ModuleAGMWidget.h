// Air gauge: whether it is mastered, its air pressure and its measurement
// mode, with its configuration and mastering in dialogs of their own.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <memory>

namespace Ui {
class ModuleAGMWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleAGMWidget : public QWidget {
    Q_OBJECT
public:
    ModuleAGMWidget(KyraxLibrary::KyraxModuleAGM* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleAGMWidget() override;

private slots:
    void on_btnUpdateStatus_clicked();
    void on_comboMeasurementMode_activated(int index);
    void on_btnConfiguration_clicked();
    void on_btnMaster_clicked();

private:
    void showError(const std::exception& error);

    std::unique_ptr<Ui::ModuleAGMWidget> ui;
    KyraxLibrary::KyraxModuleAGM* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
