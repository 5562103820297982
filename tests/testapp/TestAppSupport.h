// What the window tests share: prompts that record every box and answer from
// a script, the default bench served in this process, and a window on it.
#pragma once

#include "MainWindow.h"
#include "Prompts.h"
#include "SimulatedBench.h"

#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

#include <deque>

namespace KyraxLibraryTestTest {

// Bench order of the networks.
enum BenchNetwork { Eth2 = 0, Ethi = 1, Serial = 2, Usb = 3 };

// Generous bounds on every wait: the machine is shared and slow at times.
constexpr int WaitMs = 20000;

struct Prompt {
    QString kind;  // "information", "critical", "integer", "text", "open", "save"
    QString title;
    QString text;
};

class RecordingPrompts : public KyraxLibraryTest::Prompts {
public:
    std::vector<Prompt> shown;
    std::deque<int> integers;
    std::deque<QString> texts;
    QString file;

    void information(QWidget*, const QString& title, const QString& text) override
    {
        shown.push_back({"information", title, text});
    }
    void critical(QWidget*, const QString& title, const QString& text) override
    {
        shown.push_back({"critical", title, text});
    }
    std::optional<int> askInteger(QWidget*, const QString& title, const QString& label) override
    {
        shown.push_back({"integer", title, label});
        if (integers.empty())
            return std::nullopt;
        const int value = integers.front();
        integers.pop_front();
        return value;
    }
    std::optional<QString> askText(QWidget*, const QString& title, const QString& label) override
    {
        shown.push_back({"text", title, label});
        if (texts.empty())
            return std::nullopt;
        QString text = texts.front();
        texts.pop_front();
        return text;
    }
    QString openFile(QWidget*, const QString& title, const QString& filter) override
    {
        shown.push_back({"open", title, filter});
        return file;
    }
    QString saveFile(QWidget*, const QString& title, const QString& filter) override
    {
        shown.push_back({"save", title, filter});
        return file;
    }

    QString lastCritical() const
    {
        const std::vector<Prompt> found = criticals();
        return found.empty() ? QString() : found.back().text;
    }

    std::vector<Prompt> criticals() const
    {
        std::vector<Prompt> found;
        for (const Prompt& prompt : shown)
            if (prompt.kind == "critical")
                found.push_back(prompt);
        return found;
    }
};

// The bench, a window on its networks, and the boxes the window showed.
struct BenchWindow {
    RecordingPrompts prompts;
    kyrax::SimulatedBench bench;
    std::unique_ptr<KyraxLibraryTest::MainWindow> window;

    BenchWindow()
    {
        window = std::make_unique<KyraxLibraryTest::MainWindow>(prompts, [this](KyraxLibrary::KyraxNetworks& networks) {
            for (auto& network : bench.makeNetworks())
                networks.AddNetwork(std::move(network));
        });
        window->show();
    }
    ~BenchWindow()
    {
        if (window) {
            window->close();
            window.reset();
        }
    }

    template <typename Widget>
    Widget* find(const char* name) const
    {
        auto* found = window->findChild<Widget*>(QString::fromLatin1(name));
        if (!found)
            qFatal("the window has no %s", name);
        return found;
    }

    QTableWidget* networkTable() const { return find<QTableWidget>("tableNetworks"); }
    QListWidget* moduleList() const { return find<QListWidget>("listModules"); }
    KyraxLibrary::KyraxNetwork* network(int row) const
    {
        return window->server().Networks()->Network(static_cast<unsigned>(row));
    }
    kyraxsim::ControllerHandle controller(int row) { return bench.simulated().controller(static_cast<std::size_t>(row)); }

    QPushButton* connectButton(int row) const
    {
        return qobject_cast<QPushButton*>(networkTable()->cellWidget(row, 4));
    }
    // Selects the network, connects it from its row's button and finds its
    // modules with Ping.
    void connectAndDiscover(int row)
    {
        networkTable()->setCurrentCell(row, 0);
        if (!network(row)->IsConnected())
            QTest::mouseClick(connectButton(row), Qt::LeftButton);
        QVERIFY(network(row)->IsConnected());
        QTest::mouseClick(find<QPushButton>("btnPing"), Qt::LeftButton);
        QVERIFY(moduleList()->count() > 0);
    }
    QStringList moduleIds() const
    {
        QStringList ids;
        for (int i = 0; i < moduleList()->count(); ++i)
            ids << moduleList()->item(i)->text().section(QLatin1Char(' '), 0, 0);
        return ids;
    }
};

// Window settings go to a throw-away place, not the user's.
inline void isolateSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("KyraxLibraryTestTest"));
    QCoreApplication::setApplicationName(QStringLiteral("KyraxLibraryTestTest"));
}

} // namespace KyraxLibraryTestTest
