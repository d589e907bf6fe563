#pragma once

#include "engine/method_channel.h"

#include <QObject>
#include <QSet>
#include <QWindow>

#include <functional>
#include <optional>

namespace zorvan {

class GamepadService;

// Tells the platform, and the gamepad service, whether any platform text
// input has focus: hosts report per token, only the edges of "any focused" go
// out. In the TV layout only (never on Apple TV); elsewhere it forgets every
// token. The channel "com.quilby/text_input" has no native side in this
// build: its missing-handler answer, like a platform error, is ignored.
// The entry makes one a child of the main window, where the window's text
// fields find it (`of`).
class NativeTvTextInputFocusBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *channelName = "com.quilby/text_input";

    NativeTvTextInputFocusBridge(GamepadService *gamepad, std::function<bool()> tvLayout,
                                 std::optional<engine::MethodChannel> channel = std::nullopt,
                                 QObject *parent = nullptr);
    // The bridge of `window`, if it has one.
    static NativeTvTextInputFocusBridge *of(const QWindow &window);

    void setFocused(const void *token, bool focused);
    bool anyFocused() const { return m_lastSent; }
    int reportsSent() const { return m_reports; }

private:
    QCoro::Task<> sendFocused(bool focused);

    GamepadService *m_gamepad;
    std::function<bool()> m_tvLayout;
    std::optional<engine::MethodChannel> m_channel;
    QSet<const void *> m_tokens;
    bool m_lastSent = false;
    int m_reports = 0;
};

} // namespace zorvan
