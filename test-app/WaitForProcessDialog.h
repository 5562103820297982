// A small window that tells the user a hand-tool exchange is under way: the
// tool has to enter its configuration mode and answer over the radio link,
// which takes noticeably longer than a wired module. It shows while the
// object lives.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class WaitForProcessDialog;
}

namespace KyraxLibraryTest {

class Prompts;

class WaitForProcessDialog : public QDialog {
    Q_OBJECT
public:
    WaitForProcessDialog(const QString& message, QWidget* parent = nullptr);
    ~WaitForProcessDialog() override;

    QString message() const;

    // Runs one hand-tool exchange with this dialog showing `what` and the busy
    // cursor; a failure is shown to the user in a box titled `title`. Returns
    // whether the exchange succeeded.
    static bool runExchange(QWidget* parent, Prompts& prompts, const QString& title, const QString& what,
                            const std::function<void()>& work);

private:
    std::unique_ptr<Ui::WaitForProcessDialog> ui;
};

} // namespace KyraxLibraryTest
