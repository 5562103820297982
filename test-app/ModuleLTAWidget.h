// Beam and measuring rate of a laser with an analogue head.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <memory>

namespace Ui {
// Only forward-declared, so the destructor is defined out of line, where this type is complete.
class ModuleLTAWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleLTAWidget : public QWidget {
    Q_OBJECT
public:
    ModuleLTAWidget(KyraxLibrary::KyraxModuleLTA* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleLTAWidget() override;

private slots:
    // Connected by setupUi through Qt's on_<object>_<signal> naming; renaming a slot or its form
    // widget breaks that link silently.
    void on_checkBeamOn_clicked(bool on);
    void on_comboMeasuringRate_activated(int index);

private:
    void showSettings();
    void showError(const std::exception& error);

    std::unique_ptr<Ui::ModuleLTAWidget> ui;
    KyraxLibrary::KyraxModuleLTA* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
