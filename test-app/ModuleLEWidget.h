// Counting direction and preset of a linear encoder.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <memory>

namespace Ui {
// Only forward-declared, so the destructor must be defined where the generated form class is
// complete.
class ModuleLEWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleLEWidget : public QWidget {
    Q_OBJECT
public:
    ModuleLEWidget(KyraxLibrary::KyraxModuleLE* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleLEWidget() override;

private slots:
    // setupUi connects these slots by Qt's on_<object>_<signal> naming; renaming a slot or a form
    // widget drops the connection without an error.
    void on_comboDirection_activated(int index);
    void on_btnPresetCounts_clicked();
    void on_btnPresetUnits_clicked();

private:
    void showSettings();
    void showError(const std::exception& error);

    std::unique_ptr<Ui::ModuleLEWidget> ui;
    KyraxLibrary::KyraxModuleLE* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
