/*
 * Collapses the focus reports of several text inputs into one yes-or-no state and passes a change
 * of it on twice: directly to the gamepad service, then to the platform through a coroutine that
 * nobody waits for.
 */
#include "app/widgets/text_input/native_tv_text_input_bridge.h"

#include "app/services/input/gamepad_service.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

NativeTvTextInputFocusBridge::NativeTvTextInputFocusBridge(GamepadService *gamepad, std::function<bool()> tvLayout,
                                                           std::optional<engine::MethodChannel> channel,
                                                           QObject *parent)
    : QObject(parent), m_gamepad(gamepad), m_tvLayout(std::move(tvLayout)), m_channel(std::move(channel))
{}

NativeTvTextInputFocusBridge *NativeTvTextInputFocusBridge::of(const QWindow &window)
{
    return window.findChild<NativeTvTextInputFocusBridge *>(QString(), Qt::FindDirectChildrenOnly);
}

void NativeTvTextInputFocusBridge::setFocused(const void *token, bool focused)
{
    if (focused)
        m_tokens.insert(token);
    else
        m_tokens.remove(token);
    // Checked after the set was updated, so the token just added is dropped as well. An input
    // still focused when the layout turns to TV counts only once it reports again.
    if (!(m_tvLayout && m_tvLayout())) {
        m_tokens.clear();
        m_lastSent = false;
        return;
    }
    const bool any = !m_tokens.isEmpty();
    // Tokens A and B gaining focus in turn send one true; A leaving then sends nothing, and B
    // leaving sends false.
    if (any == m_lastSent)
        return;
    m_lastSent = any;
    ++m_reports;
    if (m_gamepad)
        m_gamepad->setNativeTextInputFocused(any);
    runDetached(sendFocused(any), QStringLiteral("Native text input focus report failed"));
}

QCoro::Task<> NativeTvTextInputFocusBridge::sendFocused(bool focused)
{
    if (!m_channel)
        co_return; // no native side: a missing plug-in
    // Any answer (missing handler, platform error) is ignored; only a failure
    // of the call itself goes on to the caller.
    co_await m_channel->invoke(QStringLiteral("setNativeTextInputFocused"), engine::Value(focused));
}

} // namespace zorvan
