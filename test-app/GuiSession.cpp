/*
 * Runs the shared polling loop, error box and busy cursor that the widgets use around library
 * calls.
 */
#include "GuiSession.h"

#include <QApplication>
#include <QThread>

namespace KyraxLibraryTest {

bool GuiSession::pollWhile(const std::function<bool()>& busy, int pauseMicroseconds)
{
    // Counted on entry and uncounted on either exit, so ActiveLoops shows loops still running.
    ++activeLoops;
    bool finished = true;
    while (busy()) {
        if (closing) {
            finished = false;
            break;
        }
        // Pending events get about 20 ms at most per turn before busy is asked again.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(static_cast<unsigned long>(pauseMicroseconds));
    }
    --activeLoops;
    return finished;
}

void GuiSession::showError(QWidget* parent, const QString& title, const std::exception& error)
{
    prompts.critical(parent, title, QString::fromStdString(error.what()));
}

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Paint the cursor and whatever changed before the library blocks.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace KyraxLibraryTest
