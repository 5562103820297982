// What the window tests share: prompts that record every box and answer
// from a script, a private settings file, and access to the window's widgets.
#pragma once

#include "MainWindow.h"
#include "UserPrompts.h"

#include <QCheckBox>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>

namespace KyraxRegistrationTest {

// One recorded box: kind is one of the five strings pushed below, and for askText the text field
// holds the field label.
struct Prompt {
    QString kind;  // "information", "critical", "yesno", "okcancel", "text"
    QString title;
    QString text;
};

// Records each box; questions take the next scripted answer, and No / Cancel
// when none is left.
class RecordingPrompts : public KyraxRegistration::UserPrompts {
public:
    // Every box in the order it was shown; tests clear it between steps so that counts and indexes
    // start again from zero.
    std::vector<Prompt> shown;
    // A single queue shared by askYesNo and askOkCancel, read front first, so {true, false}
    // answers whichever question comes first with Yes and the next one with No.
    std::deque<bool> answers;
    // Answers for askText only; when the queue is empty the call returns nullopt.
    std::deque<QString> texts;

    void information(QWidget*, const QString& title, const QString& text) override
    {
        shown.push_back({"information", title, text});
    }
    void critical(QWidget*, const QString& title, const QString& text) override
    {
        shown.push_back({"critical", title, text});
    }
    bool askYesNo(QWidget*, const QString& title, const QString& text) override
    {
        shown.push_back({"yesno", title, text});
        return nextAnswer();
    }
    bool askOkCancel(QWidget*, const QString& title, const QString& text) override
    {
        shown.push_back({"okcancel", title, text});
        return nextAnswer();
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

    // Gives an empty string when nothing has been shown, so a test that expects a message but gets
    // none fails on the comparison instead of crashing.
    QString lastText() const { return shown.empty() ? QString() : shown.back().text; }

private:
    bool nextAnswer()
    {
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// An environment that reaches nothing: no serial ports, no modules, no
// Bluetooth daemon, a settings file in `scratch`.
inline KyraxRegistration::RegistrationEnvironment isolatedEnvironment(const QTemporaryDir& scratch)
{
    using namespace KyraxRegistration;
    RegistrationEnvironment environment;
    // The settings file sits under the scratch directory, so the user's own settings are never
    // read or written; nothing here creates its directory, yet the save in SerialTabTest succeeds
    // without any test creating it first.
    environment.settingsPath = scratch.filePath("home/.MarventisMetrology/kyraxlibrarysettings.xml").toStdString();
    environment.deviceDirectory = scratch.filePath("dev").toStdString();
    // The device directory starts empty, so the window lists no serial ports until a test writes
    // files into it.
    QDir().mkpath(scratch.filePath("dev"));
    // An empty optional for every path, which SerialTabTest treats the same as a port that does
    // not open.
    environment.serialProbe = [](const std::string&) { return std::optional<int>(); };
    environment.search = [](const ProtocolOptions&) { return std::vector<DiscoveredModule>(); };
    environment.lookUp = [](std::uint32_t, const ProtocolOptions&) { return std::optional<DiscoveredModule>(); };
    environment.readAddress = [](const std::string&, const ProtocolOptions&) { return AddressRecord(); };
    environment.interfaces = [] { return std::vector<LocalInterface>(); };
    environment.resetAll = [](const ResetProgress&, const ProtocolOptions&) {
        return std::vector<DiscoveredModule>();
    };
    environment.bluetoothDaemonRunning = [] { return false; };
    environment.rfcommChannel = [](const std::string&) { return -1; };
    return environment;
}

// Creates any missing parent directories first, and truncates any file already at the path.
inline void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // On failure QVERIFY records the failure and returns from writeFile only; the calling test
    // goes on running, but it is already marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

inline QByteArray readFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // A missing or unreadable file gives an empty array, so comparing it with the expected
    // contents fails cleanly instead of aborting.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

template <typename Widget>
Widget* widget(const QWidget& window, const char* name)
{
    // findChild searches every level of children by objectName, so the widget may be nested inside
    // tabs and layouts.
    auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}

inline QCheckBox* cellCheckBox(const QTableWidget* table, int row, int column)
{
    QWidget* cell = table->cellWidget(row, column);
    // The check box sits inside a container widget placed in the cell, so it is found by searching
    // that container; a cell with no widget gives nullptr.
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

inline QString cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

inline bool editable(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    // A cell with no item counts as not editable.
    return item && (item->flags() & Qt::ItemIsEditable);
}

inline void click(QWidget* button)
{
    // A disabled widget does not get the click, so this check makes a disabled button fail the
    // test here instead of the click being lost without notice.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace KyraxRegistrationTest
