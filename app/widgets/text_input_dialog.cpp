/*
 * Validates a dialog's text on submit: a failing text stores an error and returns false, a passing
 * one is emitted through accepted. Once an error shows, later changes validate again to update or
 * clear it.
 */
#include "app/widgets/text_input_dialog.h"

namespace zorvan {

TextInputDialogState::TextInputDialogState(TextInputDialogRequest request, QString requiredText, QString saveText,
                                           QObject *parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_requiredText(std::move(requiredText)),
      m_saveText(std::move(saveText))
{
}

std::optional<QString> TextInputDialogState::validate(const QString &text) const
{
    // Comes first, so the validator does not see an empty text unless allowEmpty is set.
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
    // Typing raises no error before a submit has failed.
    if (m_error)
        setError(validate(text));
}

bool TextInputDialogState::submit(const QString &text)
{
    std::optional<QString> error = validate(text);
    if (error) {
        setError(std::move(error));
        return false;
    }
    Q_EMIT accepted(text);
    return true;
}

} // namespace zorvan
