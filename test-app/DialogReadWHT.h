// Every channel of one wireless tool: its reading (value, counts, error and
// the record's extra bytes as the module sends them), the channel's text, and
// the tool's connection and battery state.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QDialog>

#include <memory>

namespace Ui {
class DialogReadWHT;
}

namespace KyraxLibraryTest {

class GuiSession;

class DialogReadWHT : public QDialog {
    Q_OBJECT
public:
    DialogReadWHT(KyraxLibrary::WCM_Device* device, GuiSession& session, QWidget* parent = nullptr);
    ~DialogReadWHT() override;

private slots:
    void on_btnRead_clicked();

private:
    std::unique_ptr<Ui::DialogReadWHT> ui;
    KyraxLibrary::WCM_Device* device;
    GuiSession& session;
};

} // namespace KyraxLibraryTest
