// Beam of a laser triangulation module.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <memory>

namespace Ui {
// Only forward-declared, so the destructor is defined out of line.
class ModuleLTWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleLTWidget : public QWidget {
    Q_OBJECT
public:
    ModuleLTWidget(KyraxLibrary::KyraxModuleLT* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleLTWidget() override;

private slots:
    // setupUi wires this slot by Qt's on_<object>_<signal> naming, so its name must match the
    // form's check box.
    void on_checkBeamOn_clicked(bool on);

private:
    std::unique_ptr<Ui::ModuleLTWidget> ui;
    KyraxLibrary::KyraxModuleLT* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
