// The second digital I/O module: four outputs with their levels, the active
// state of each output and each of the six inputs, the input debounce time
// and the output driver mode.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;

namespace Ui {
class ModuleDIO2Widget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleDIO2Widget : public QWidget {
    Q_OBJECT
public:
    ModuleDIO2Widget(KyraxLibrary::KyraxModuleDIOM2* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleDIO2Widget() override;

private slots:
    void on_comboDebounce_activated(int index);
    void on_comboOutputMode_activated(int index);

private:
    QComboBox* addChoice(const QString& name, const QStringList& choices, int row, int column);
    void outputLevelChosen(int output);
    void activeStateChosen();
    // The polarity mask the active-state choices stand for: bit i set is
    // line i active low.
    static unsigned short maskOf(const std::vector<QComboBox*>& activeStates);
    void showSettings();
    void apply(const std::function<void()>& change);

    std::unique_ptr<Ui::ModuleDIO2Widget> ui;
    KyraxLibrary::KyraxModuleDIOM2* module;
    GuiSession& session;
    std::vector<QComboBox*> outputLevels;
    std::vector<QComboBox*> outputActive;
    std::vector<QComboBox*> inputActive;
};

} // namespace KyraxLibraryTest
