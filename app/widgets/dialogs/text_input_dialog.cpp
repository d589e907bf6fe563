/*
 * Asks for one line or block of text and answers it only once it passes validation. The QML dialog
 * reports typing to handleChanged and Save to submit; a refused submit switches on validation
 * while typing, an accepted one emits the accepted signal. showTextInputDialog pushes the route,
 * ties the state's life to the route's item and waits for the route's result.
 */
#include "app/widgets/dialogs/text_input_dialog.h"

#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/shared_future.h"
#include "app/widgets/dialogs/dialogs.h"

#include <memory>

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
    // The required check comes first, so the validator sees an empty text only when allowEmpty is
    // set. Without a validator, other text is accepted.
    if (text.isEmpty() && !m_request.allowEmpty)
        return m_requiredText;
    return m_request.validator ? m_request.validator(text) : std::nullopt;
}

void TextInputDialogState::setError(std::optional<QString> error)
{
    // An unchanged error sends no signal, so typing on through the same error does not notify the
    // dialog each time.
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
        // Set before the error is shown and not reset, so later typing can clear the error or
        // bring it back.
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
    // The unique pointer frees the state if pushing the dialog throws; after the push, ownership
    // passes to the route's item.
    auto state = std::make_unique<TextInputDialogState>(std::move(request), texts.addServer()->required(),
                                                        texts.common()->save());
    state->setCancelText(texts.common()->cancel());
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.get())}};
    Route *route = pushScopedDialog(context, widgetsFile(QStringLiteral("dialogs/TextInputDialog.qml")), properties);
    // The dialog's item owns its state: its field lets go of the state's
    // controller (and answers the text it falls back to) only as the item goes.
    state.release()->setParent(route->item());
    const SharedFuture<QVariant> result = route->result();
    const QVariant answer = co_await result;
    // A saved empty string is still a string and is returned as such; an answer of another type
    // means there was no save.
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace zorvan
