// The eight pins of a digital I/O module, each an input or a driven output,
// and its input debounce time.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;

namespace Ui {
class ModuleDIOMWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleDIOMWidget : public QWidget {
    Q_OBJECT
public:
    ModuleDIOMWidget(KyraxLibrary::KyraxModuleDIOM* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleDIOMWidget() override;

private slots:
    void on_comboDebounce_activated(int index);

private:
    void pinConfigChosen(int pin);
    void pinStateChosen(int pin);
    void showSettings();
    void apply(const std::function<void()>& change);

    std::unique_ptr<Ui::ModuleDIOMWidget> ui;
    KyraxLibrary::KyraxModuleDIOM* module;
    GuiSession& session;
    // Per pin: input or output, and the level it drives as an output.
    std::vector<QComboBox*> pinConfigs;
    std::vector<QComboBox*> pinStates;
};

} // namespace KyraxLibraryTest
