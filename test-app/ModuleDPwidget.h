// Resolution and averaging of a digital probe.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <memory>

namespace Ui {
// Only forward-declared here, which is why the destructor is declared out of line below.
class ModuleDPwidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleDPwidget : public QWidget {
    Q_OBJECT
public:
    ModuleDPwidget(KyraxLibrary::KyraxModuleDP* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleDPwidget() override;

private slots:
    // setupUi wires these slots by Qt's on_<object>_<signal> naming, so renaming a combo box or a
    // slot silently drops the connection.
    void on_comboResolution_activated(int index);
    void on_comboAveraging_activated(int index);

private:
    void showSettings();

    std::unique_ptr<Ui::ModuleDPwidget> ui;
    KyraxLibrary::KyraxModuleDP* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
