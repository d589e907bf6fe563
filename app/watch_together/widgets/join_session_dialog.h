#pragma once

#include "app/widgets/text_input/text_editing_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

// The length of a room code.
inline constexpr int kSessionCodeLength = 5;

// Upper-cases an edit, keeping the new value's selection and composing range.
struct UpperCaseTextFormatter
{
    static TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue);
};

// Keeps only A-Z, a-z and 0-9 of an edit; the selection and composing range
// move with the characters that stay.
TextEditingValue sessionCodeCharactersOnly(const TextEditingValue &oldValue, const TextEditingValue &newValue);

// The code field's rules, in their order: the character allow-list, upper
// case, then at most five characters (a sixth is refused).
TextEditingValue formatSessionCodeEdit(const TextEditingValue &oldValue, const TextEditingValue &newValue);

// What a paste puts in the field: the clipboard's letters and digits, upper
// case, the first five; empty when nothing of it is usable.
QString sessionCodeFromPastedText(const QString &text);

// The join dialog's state: the code field's text (kept to the field's rules as
// the user types), the validation error shown once Join was tried, and the
// decision to close with the code. JoinSessionDialog.qml draws it.
class JoinSessionDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showJoinSessionDialog")
    Q_PROPERTY(zorvan::TextEditingController *sessionIdController READ sessionIdController CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit JoinSessionDialogState(const i18n::Translations &texts, QObject *parent = nullptr);

    TextEditingController *sessionIdController() { return &m_sessionIdController; }
    QString errorText() const { return m_error.value_or(QString()); }

    // The error for a code Join was tried with; none when it is valid.
    std::optional<QString> validate(const QString &code) const;
    // Join: closes with the upper-cased code when it is valid (`accepted`),
    // else shows the error and stays open.
    Q_INVOKABLE bool join();
    // Puts the clipboard's text in the field (see pasteText).
    Q_INVOKABLE void pasteFromClipboard();
    // A paste of `text` (none: the clipboard held no text): the field gets
    // sessionCodeFromPastedText with the caret at its end, unless that is empty.
    void pasteText(const std::optional<QString> &text);
    // Brings the field's text to the field's rules now (it is otherwise done
    // in the next turn of the event loop after each edit).
    void applyFieldRules();

Q_SIGNALS:
    void errorTextChanged();
    void accepted(const QString &code);

private:
    void textChanged();

    const i18n::Translations &m_texts;
    TextEditingController m_sessionIdController;
    TextEditingValue m_lastValue;
    std::optional<QString> m_error;
    bool m_formatting = false;
    bool m_rulesPending = false;
};

// Shows the join dialog on the navigator nearest `context`: the code the user
// joined with, or none when the dialog was closed another way.
QCoro::Task<std::optional<QString>> showJoinSessionDialog(QQuickItem *context, const i18n::Translations &texts);

} // namespace zorvan
