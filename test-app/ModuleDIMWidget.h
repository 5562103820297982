// Read mode of a digital input module, and its sampled reading.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

#include <memory>

namespace Ui {
class ModuleDIMWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ModuleDIMWidget : public QWidget {
    Q_OBJECT
public:
    ModuleDIMWidget(KyraxLibrary::KyraxModuleDIM* module, GuiSession& session, QWidget* parent = nullptr);
    ~ModuleDIMWidget() override;

private slots:
    void on_comboReadMode_activated(int index);
    void on_btnUpdateInfo_clicked();
    void on_btnSampleReading_clicked();
    void on_btnNewReadingReady_clicked();

private:
    void showReadMode();

    std::unique_ptr<Ui::ModuleDIMWidget> ui;
    KyraxLibrary::KyraxModuleDIM* module;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
