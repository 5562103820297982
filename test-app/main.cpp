// KyraxLibraryTest: exercises the library on the networks of the settings
// files, or with --simulate on the simulator's default bench in this process.
#include "MainWindow.h"
#include "Prompts.h"
#include "SimulatedBench.h"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("MarventisMetrology"));
    QApplication::setApplicationName(QStringLiteral("KyraxLibraryTest"));
    const bool simulate = QApplication::arguments().contains(QStringLiteral("--simulate"));

    // bench is declared before window, so it is destroyed after the window that may call source.
    std::unique_ptr<kyrax::SimulatedBench> bench;
    KyraxLibraryTest::MainWindow::NetworkSource source = KyraxLibraryTest::MainWindow::findConfiguredNetworks;
    if (simulate) {
        try {
            bench = std::make_unique<kyrax::SimulatedBench>();
        } catch (const std::exception& error) {
            std::cerr << "KyraxLibraryTest: the simulated bench could not start: " << error.what() << '\n';
            // Exit status 1 without creating any window when the simulator fails to start.
            return 1;
        }
        // Capturing bench by reference is valid because bench lives until main returns, after exec
        // has ended.
        source = [&bench](KyraxLibrary::KyraxNetworks& networks) {
            for (auto& network : bench->makeNetworks())
                networks.AddNetwork(std::move(network));
        };
    }
    KyraxLibraryTest::DialogPrompts prompts;
    KyraxLibraryTest::MainWindow window(prompts, source);
    window.show();
    // The exit status of the event loop becomes the program's exit status.
    return application.exec();
}
