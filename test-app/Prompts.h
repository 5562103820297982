// The boxes and questions the windows show. The program answers them with Qt's
// dialogs; the tests put a recorder in their place so that every text a user
// would see can be checked without a person clicking.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace KyraxLibraryTest {

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual std::optional<int> askInteger(QWidget* parent, const QString& title, const QString& label) = 0;
    virtual std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label) = 0;
    // An empty text when the user cancels.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter) = 0;
};

class DialogPrompts : public Prompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<int> askInteger(QWidget* parent, const QString& title, const QString& label) override;
    std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label) override;
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& filter) override;
};

} // namespace KyraxLibraryTest
