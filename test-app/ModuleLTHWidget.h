// Beam, filter and level-cut time of a laser whose head answers directly.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <memory>

namespace Ui {
class ModuleLTHWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleLTHWidget : public QWidget {
    Q_OBJECT
public:
    ModuleLTHWidget(KyraxLibrary::KyraxModuleLTH* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleLTHWidget() override;

private slots:
    void on_checkBeamOn_clicked(bool on);
    void on_comboFilter_activated(int index);
    void on_btnLevelCut_clicked();

private:
    // The head keeps these settings itself: each showing asks it again.
    void showSettings();
    void showError(const std::exception& error);

    std::unique_ptr<Ui::ModuleLTHWidget> ui;
    KyraxLibrary::KyraxModuleLTH* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
