#pragma once

#include "app/widgets/text_input/text_editing_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

// What a text input dialog asks for.
struct TextInputDialogRequest
{
    QString title;
    QString labelText;
    QString hintText;
    QString initialValue;
    // "Save" when empty.
    QString confirmText;
    bool allowEmpty = false;
    bool multiline = false;
    // An error text for a text it refuses, none when it accepts it.
    std::function<std::optional<QString>(const QString &)> validator;
};

// The text input dialog's state: its text, its error and the decision to
// close. Errors show first on Save, then follow the typing (cleared and shown
// again as the text changes); the
// text is used as typed (not trimmed). TextInputDialog.qml draws it.
class TextInputDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showTextInputDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString labelText READ labelText CONSTANT)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(QString cancelText MEMBER m_cancelText CONSTANT)
    Q_PROPERTY(bool multiline READ multiline CONSTANT)
    Q_PROPERTY(QString initialValue READ initialValue CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // The field's text, made from the initial value.
    Q_PROPERTY(zorvan::TextEditingController *controller READ controller CONSTANT)

public:
    // `requiredText` and `saveText` are the current texts' "Required" and "Save".
    TextInputDialogState(TextInputDialogRequest request, QString requiredText, QString saveText,
                         QObject *parent = nullptr);

    QString title() const { return m_request.title; }
    QString labelText() const { return m_request.labelText; }
    QString hintText() const { return m_request.hintText; }
    QString confirmText() const { return m_request.confirmText.isEmpty() ? m_saveText : m_request.confirmText; }
    bool multiline() const { return m_request.multiline; }
    QString initialValue() const { return m_request.initialValue; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    void setCancelText(const QString &text) { m_cancelText = text; }
    TextEditingController *controller() { return &m_controller; }

    std::optional<QString> validate(const QString &text) const;
    // Every change of the field's text.
    Q_INVOKABLE void handleChanged(const QString &text);
    // Save: closes with the text when it is accepted (`accepted`), else shows
    // the error and stays open.
    Q_INVOKABLE bool submit(const QString &text);

Q_SIGNALS:
    void errorTextChanged();
    void accepted(const QString &text);

private:
    void setError(std::optional<QString> error);

    TextInputDialogRequest m_request;
    QString m_requiredText;
    QString m_saveText;
    QString m_cancelText = QStringLiteral("Cancel");
    TextEditingController m_controller;
    std::optional<QString> m_error;
    // Set by the first refused Save: from then on the error follows the typing.
    bool m_validating = false;
};

// Shows the text input dialog on the navigator nearest `context`; the text it
// was saved with, or none when it was cancelled or dismissed.
QCoro::Task<std::optional<QString>> showTextInputDialog(QQuickItem *context, const i18n::Translations &texts,
                                                        TextInputDialogRequest request);

} // namespace zorvan
