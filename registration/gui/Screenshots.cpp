// Renders each tab of the registration window to DIR/<tab>.png, for the
// documentation. The window runs on this machine's devices but finds no
// Ethernet module unless one answers on the network it runs in.
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include <iostream>

using namespace KyraxRegistration;

namespace {

// Answers nothing: a screenshot run asks no questions.
class SilentPrompts : public UserPrompts {
public:
    void information(QWidget*, const QString&, const QString&) override {}
    void critical(QWidget*, const QString&, const QString&) override {}
    bool askYesNo(QWidget*, const QString&, const QString&) override { return false; }
    bool askOkCancel(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> askText(QWidget*, const QString&, const QString&) override { return std::nullopt; }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: kyrax-registration-screenshots DIR\n";
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    SilentPrompts prompts;
    MainWindow window(machineEnvironment(), prompts);
    window.show();
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidgetKyraxRegistration"));
    const QStringList names = {"serial", "ethernet", "vived-configurator", "wim"};
    for (int index = 0; index < tabs->count() && index < names.size(); ++index) {
        tabs->setCurrentIndex(index);
        QApplication::processEvents();
        const QString path = directory.filePath(names[index] + ".png");
        if (!window.grab().save(path)) {
            std::cerr << "cannot write " << path.toStdString() << "\n";
            return 1;
        }
        std::cout << path.toStdString() << "\n";
    }
    return 0;
}
