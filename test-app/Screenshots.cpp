// Renders each tab of the KyraxLibraryTest window, on the simulator's default
// bench in this process, to DIR/librarytest-<tab>.png for the documentation:
// the networks are connected and discovered and a few readings taken first.
// Exits non-zero when a picture cannot be written or comes out blank.
#include "DynamicWidget.h"
#include "KyraxModuleWidget.h"
#include "MainWindow.h"
#include "SimulatedBench.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <iostream>

using namespace KyraxLibraryTest;

namespace {

// Answers nothing: a screenshot run asks no questions.
class SilentPrompts : public Prompts {
public:
    void information(QWidget*, const QString&, const QString&) override {}
    void critical(QWidget*, const QString& title, const QString& text) override
    {
        std::cerr << "screenshots: " << title.toStdString() << ": " << text.toStdString() << '\n';
    }
    std::optional<int> askInteger(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> askText(QWidget*, const QString&, const QString&) override
    {
        return QStringLiteral("K3DP000101");
    }
    QString openFile(QWidget*, const QString&, const QString&) override { return QString(); }
    QString saveFile(QWidget*, const QString&, const QString&) override { return QString(); }
};

template <typename Widget>
Widget* child(QWidget& window, const char* name)
{
    auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
    if (!found) {
        std::cerr << "screenshots: the window has no " << name << '\n';
        std::exit(1);
    }
    return found;
}

void click(QWidget& window, const char* name)
{
    child<QPushButton>(window, name)->click();
    QApplication::processEvents();
}

// Lets the window run for a while: plots fill, collections end.
void runFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A picture of one colour shows nothing.
bool blank(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: kyrax-librarytest-screenshots DIR\n";
        return 2;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("KyraxLibraryTestScreenshots"));
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    kyrax::SimulatedBench bench;
    SilentPrompts prompts;
    MainWindow window(prompts, [&bench](KyraxLibrary::KyraxNetworks& networks) {
        for (auto& network : bench.makeNetworks())
            networks.AddNetwork(std::move(network));
    });
    window.resize(1000, 700);
    window.show();
    auto* tabs = child<QTabWidget>(window, "tabWidget");
    auto* table = child<QTableWidget>(window, "tableNetworks");

    // The USB network: its modules, a readburst and a few module readings.
    click(window, "btnConnectAll");
    table->setCurrentCell(3, 0);
    click(window, "btnPing");
    click(window, "btnReadCounts");
    // The first Ethernet network: its modules, a short dynamic collection of
    // the probe, and continuous readings plotted.
    table->setCurrentCell(0, 0);
    click(window, "btnPing");
    click(window, "btnClearModules");
    click(window, "btnAddModule");
    auto* speeds = child<QListWidget>(window, "listSpeeds");
    speeds->setCurrentItem(speeds->findItems(QStringLiteral("High"), Qt::MatchExactly).value(0));
    click(window, "btnSetSpeed");
    child<QSpinBox>(window, "spinSyncs")->setValue(400);
    click(window, "btnEnable");
    click(window, "btnPrepare");
    auto* dynamic = window.findChild<DynamicWidget*>();
    click(*dynamic, "btnStart");
    QElapsedTimer clock;
    clock.start();
    while (dynamic->Watching() && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    click(window, "btnPing");
    click(window, "btnStartContinuous");
    runFor(2500);
    click(window, "btnStopContinuous");
    click(window, "btnRead");

    const QStringList names = {"server", "network", "module", "buffered", "refmark", "difference", "dynamic", "readburst"};
    int failures = 0;
    for (int index = 0; index < tabs->count() && index < names.size(); ++index) {
        // The readburst tab shows the USB network's last burst.
        if (names[index] == QLatin1String("readburst")) {
            table->setCurrentCell(3, 0);
            child<QCheckBox>(window, "checkContinuous")->setChecked(true);
            click(window, "btnReadCounts");
            runFor(2000);
            child<QCheckBox>(window, "checkContinuous")->setChecked(false);
        }
        // The reference-mark tab shows the Ethernet encoder's mark found.
        auto* modules = child<QListWidget>(window, "listModules");
        if (names[index] == QLatin1String("refmark")) {
            const auto encoder = modules->findItems(QStringLiteral("K3LE000102"), Qt::MatchStartsWith);
            if (!encoder.isEmpty())
                modules->setCurrentItem(encoder.front());
            click(window, "btnFindRefMark");
            auto* state = child<QLabel>(window, "labelRefMarkState");
            QElapsedTimer searching;
            searching.start();
            while (state->text() != QLatin1String("Found") && searching.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        tabs->setCurrentIndex(index);
        runFor(200);
        const QImage image = window.grab().toImage();
        const QString path = directory.filePath(QStringLiteral("librarytest-%1.png").arg(names[index]));
        if (blank(image) || !image.save(path)) {
            std::cerr << "screenshots: " << path.toStdString() << " is blank or cannot be written\n";
            ++failures;
        }
        if (names[index] == QLatin1String("refmark"))
            modules->setCurrentRow(0);
    }
    window.close();
    return failures == 0 ? 0 : 1;
}
