#include "app/widgets/dialogs/text_input_dialog.h"

#include "app/i18n/translations.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QPointer>

namespace zorvan {

TextInputDialogState::TextInputDialogState(TextInputDialogRequest request, QString requiredText, QString saveText,
                                           QObject *parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_requiredText(std::move(requiredText)),
      m_saveText(std::move(saveText)),
      m_controller(m_request.initialValue)
{}

std::optional<QString> TextInputDialogState::validate(const QString &text) const
{
    if (text.isEmpty() && !m_request.allowEmpty)
        return m_requiredText;
    return m_request.validator ? m_request.validator(text) : std::nullopt;
}

void TextInputDialogState::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorTextChanged();
}

void TextInputDialogState::handleChanged(const QString &text)
{
    if (m_validating)
        setError(validate(text));
}

bool TextInputDialogState::submit(const QString &text)
{
    std::optional<QString> error = validate(text);
    if (error) {
        m_validating = true;
        setError(std::move(error));
        return false;
    }
    Q_EMIT accepted(text);
    return true;
}

QCoro::Task<std::optional<QString>> showTextInputDialog(QQuickItem *context, const i18n::Translations &texts,
                                                        TextInputDialogRequest request)
{
    QPointer<TextInputDialogState> state =
            new TextInputDialogState(std::move(request), texts.addServer()->required(), texts.common()->save());
    state->setCancelText(texts.common()->cancel());
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.data())}};
    QVariant answer;
    try {
        answer = co_await showScopedDialog(context, widgetsFile(QStringLiteral("dialogs/TextInputDialog.qml")),
                                           properties);
    } catch (...) {
        if (state)
            state->deleteLater();
        throw;
    }
    if (state)
        state->deleteLater();
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace zorvan
