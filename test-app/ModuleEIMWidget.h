// Reference action, quadrature mode, interface type and preset of an encoder
// interface module.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class ModuleEIMWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleEIMWidget : public QWidget {
    Q_OBJECT
public:
    ModuleEIMWidget(KyraxLibrary::KyraxModuleEIM* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleEIMWidget() override;

private slots:
    void on_comboRefAction_activated(int index);
    void on_comboQuadrature_activated(int index);
    void on_comboInterfaceType_activated(int index);
    void on_btnPresetCounts_clicked();

private:
    void showSettings();
    // Runs one setter; its failure goes to the user and the shown settings
    // go back to what the module holds.
    void apply(const std::function<void()>& change);

    std::unique_ptr<Ui::ModuleEIMWidget> ui;
    KyraxLibrary::KyraxModuleEIM* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
