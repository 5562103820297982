// The message boxes and questions of the registration window. The program
// shows real boxes; tests answer through a recording implementation, since a
// modal box would wait for a click nobody makes.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace KyraxRegistration {

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    // A warning or question with Yes and No; true for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    // A warning with OK and Cancel; true for OK.
    virtual bool askOkCancel(QWidget* parent, const QString& title, const QString& text) = 0;
    // A line of text, nothing when the user cancels.
    virtual std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label) = 0;
};

class MessageBoxPrompts : public UserPrompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& title, const QString& text) override;
    bool askOkCancel(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label) override;
};

} // namespace KyraxRegistration
