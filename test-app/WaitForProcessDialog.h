// A small window that tells the user a hand-tool exchange is under way: the
// tool has to enter its configuration mode and answer over the radio link,
// which takes noticeably longer than a wired module. It shows while the
// object lives.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class WaitForProcessDialog;
}

namespace KyraxLibraryTest {

class WaitForProcessDialog : public QDialog {
    Q_OBJECT
public:
    WaitForProcessDialog(const QString& message, QWidget* parent = nullptr);
    ~WaitForProcessDialog() override;

    QString message() const;

private:
    std::unique_ptr<Ui::WaitForProcessDialog> ui;
};

} // namespace KyraxLibraryTest
