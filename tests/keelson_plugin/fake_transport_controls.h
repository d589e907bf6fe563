/*
 * Stands in for the system's transport controls: it logs each call as text and keeps the values
 * set, so a test can check both the order of calls and the result. The overrides all go through
 * call(), which locks the shared state, logs the call, and then fails on command or applies the
 * change. Display setters fill a staged copy that updateDisplay() makes visible. In the other
 * direction the test plays the system: press(), requestPosition() and requestQueueChange() run the
 * handlers that were registered through the add functions.
 */
#pragma once

#include "keelson_plugin/transport_controls.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace keelson::test {

// What the fake controls show once the display was updated.
struct FakeDisplay
{
    QString title;
    QString artist;
    QString album;
    QString albumArtist;
    QUrl thumbnail;
    QString appMediaId;
    bool music = false;

    friend bool operator==(const FakeDisplay &, const FakeDisplay &) = default;
};

// The state behind FakeTransportControls, shared with the test so it outlives
// the plug-in. Every member is guarded by `mutex`.
struct FakeControlsState
{
    mutable std::mutex mutex;
    // Every call, in order: its name and its arguments, e.g. "setTitle A".
    QStringList calls;
    // Failures on command.
    bool failThreadSetup = false;
    bool failCreateMediaPlayer = false;
    // Runs on the controls thread as the media player is made, outside the lock.
    std::function<void()> duringCreateMediaPlayer;
    // The k-th call (counted from 1 over `calls`) fails; 0 for none.
    int failCall = 0;

    bool enabled = false;
    PlaybackStatus status = PlaybackStatus::closed;
    // A negative rate, like the empty optionals and the empty map, tells a value that was never
    // set from one that was.
    double rate = -1.0;
    std::optional<TimelineProperties> timeline;
    std::map<ControlButton, bool> buttons;
    // Written by the display setters; `shown` takes it over only in updateDisplay().
    FakeDisplay staged;
    FakeDisplay shown;

    // Registered handlers; held while one runs, so a removal waits for it.
    std::recursive_mutex handlersMutex;
    std::map<qint64, TransportControls::ButtonPressedHandler> buttonHandlers;
    std::map<qint64, TransportControls::PositionChangeRequestedHandler> positionHandlers;
    std::map<qint64, TransportControls::QueueChangeRequestedHandler> queueHandlers;
    // One counter serves all three handler maps, so no two registrations share a token. It starts
    // at 1, so 0 is never handed out.
    qint64 nextToken = 1;
    std::optional<QueueInfo> queue;

    QStringList recorded() const
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Runs `fn` on the state with `mutex` held, so several values can be read as one consistent
    // set. `fn` must not call recorded() or a control on this state, as the mutex is not
    // recursive. The plain `auto` return copies, so a member returned from `fn` by reference still
    // reaches the caller as a copy.
    template <typename Fn>
    auto read(Fn &&fn) const
    {
        std::lock_guard lock(mutex);
        return fn(*this);
    }

    // Any thread: the system reports a press or a position request.
    void press(SystemButton button)
    {
        // Presses go straight to the handlers, in order of their tokens. They are not added to
        // `calls` and so do not shift the count for failCall; with no handler registered nothing
        // happens.
        std::lock_guard lock(handlersMutex);
        for (const auto &[token, handler] : buttonHandlers)
            handler(button);
    }
    void requestPosition(Ticks position)
    {
        std::lock_guard lock(handlersMutex);
        for (const auto &[token, handler] : positionHandlers)
            handler(position);
    }
    void requestQueueChange(const QueueChangeRequest &request)
    {
        std::lock_guard lock(handlersMutex);
        for (const auto &[token, handler] : queueHandlers)
            handler(request);
    }
};

// The word becomes part of the text in `calls`, e.g. "setButtonEnabled play true", so changing it
// changes what tests compare. A value outside the enum gives a null string.
inline QString buttonName(ControlButton button)
{
    switch (button) {
    case ControlButton::play:
        return QStringLiteral("play");
    case ControlButton::pause:
        return QStringLiteral("pause");
    case ControlButton::stop:
        return QStringLiteral("stop");
    case ControlButton::next:
        return QStringLiteral("next");
    case ControlButton::previous:
        return QStringLiteral("previous");
    }
    return {};
}

inline QString statusName(PlaybackStatus status)
{
    switch (status) {
    case PlaybackStatus::closed:
        return QStringLiteral("Closed");
    case PlaybackStatus::changing:
        return QStringLiteral("Changing");
    case PlaybackStatus::stopped:
        return QStringLiteral("Stopped");
    case PlaybackStatus::playing:
        return QStringLiteral("Playing");
    case PlaybackStatus::paused:
        return QStringLiteral("Paused");
    }
    return {};
}

// Transport controls that record each call and keep what the system would
// show, as the plug-in's tests need it.
class FakeTransportControls final : public TransportControls
{
public:
    explicit FakeTransportControls(std::shared_ptr<FakeControlsState> state) : m_state(std::move(state)) {}

    // Can fail in two ways: failThreadSetup gives "no apartment", failCall gives the general
    // message before the flag is looked at. The call is logged in both cases.
    CallResult enterThread() override
    {
        return call(QStringLiteral("enterThread"), [](FakeControlsState &s) {
            return s.failThreadSetup ? CallResult::failure(QStringLiteral("no apartment")) : CallResult{};
        });
    }
    // Returns nothing, so a failure ordered by failCall is dropped here, yet the call still counts
    // in `calls`.
    void leaveThread() override
    {
        call(QStringLiteral("leaveThread"), [](FakeControlsState &) {});
    }
    CallResult createMediaPlayer() override
    {
        // Runs before call() takes the lock, so the function may use recorded() or read(); this
        // "createMediaPlayer" is not in the log at that moment.
        if (m_state->duringCreateMediaPlayer)
            m_state->duringCreateMediaPlayer();
        return call(QStringLiteral("createMediaPlayer"), [](FakeControlsState &s) {
            return s.failCreateMediaPlayer ? CallResult::failure(QStringLiteral("no media player")) : CallResult{};
        });
    }
    void closeMediaPlayer() override
    {
        call(QStringLiteral("closeMediaPlayer"), [](FakeControlsState &) {});
    }
    CallResult takeSystemControls() override { return call(QStringLiteral("takeSystemControls"), nothing); }
    void releaseSystemControls() override
    {
        call(QStringLiteral("releaseSystemControls"), [](FakeControlsState &) {});
    }
    CallResult disableCommandManager() override { return call(QStringLiteral("disableCommandManager"), nothing); }

    CallResult setButtonEnabled(ControlButton button, bool enabled) override
    {
        return call(QStringLiteral("setButtonEnabled %1 %2").arg(buttonName(button), enabled ? u"true" : u"false"),
                    [&](FakeControlsState &s) { s.buttons[button] = enabled; });
    }
    CallResult setEnabled(bool enabled) override
    {
        return call(QStringLiteral("setEnabled %1").arg(enabled ? u"true" : u"false"),
                    [&](FakeControlsState &s) { s.enabled = enabled; });
    }
    CallResult setPlaybackStatus(PlaybackStatus status) override
    {
        return call(QStringLiteral("setPlaybackStatus %1").arg(statusName(status)),
                    [&](FakeControlsState &s) { s.status = status; });
    }
    CallResult setPlaybackRate(double rate) override
    {
        return call(QStringLiteral("setPlaybackRate %1").arg(rate), [&](FakeControlsState &s) { s.rate = rate; });
    }
    CallResult updateTimelineProperties(const TimelineProperties &timeline) override
    {
        // The text names only position and end time; anything else in the struct has to be checked
        // in `timeline`.
        return call(QStringLiteral("updateTimelineProperties %1 %2").arg(timeline.position).arg(timeline.endTime),
                    [&](FakeControlsState &s) { s.timeline = timeline; });
    }
    CallResult setQueueInfo(const QueueInfo &info) override
    {
        return call(QStringLiteral("setQueueInfo %1 %2 %3")
                            .arg(info.shuffle ? u"true" : u"false")
                            .arg(int(info.repeat))
                            .arg(info.volume),
                    [&](FakeControlsState &s) { s.queue = info; });
    }
    CallResult setDisplayTypeMusic() override
    {
        return call(QStringLiteral("setDisplayTypeMusic"), [](FakeControlsState &s) { s.staged.music = true; });
    }
    CallResult setAppMediaId(const QString &id) override
    {
        return call(QStringLiteral("setAppMediaId ") + id, [&](FakeControlsState &s) { s.staged.appMediaId = id; });
    }
    CallResult setTitle(const QString &text) override
    {
        // An empty text is logged as "setTitle " with the space at the end.
        return call(QStringLiteral("setTitle ") + text, [&](FakeControlsState &s) { s.staged.title = text; });
    }
    CallResult setArtist(const QString &text) override
    {
        return call(QStringLiteral("setArtist ") + text, [&](FakeControlsState &s) { s.staged.artist = text; });
    }
    CallResult setAlbumTitle(const QString &text) override
    {
        return call(QStringLiteral("setAlbumTitle ") + text, [&](FakeControlsState &s) { s.staged.album = text; });
    }
    CallResult setAlbumArtist(const QString &text) override
    {
        return call(QStringLiteral("setAlbumArtist ") + text,
                    [&](FakeControlsState &s) { s.staged.albumArtist = text; });
    }
    CallResult setThumbnail(const QUrl &artwork) override
    {
        // toString() gives the readable form, which may decode percent-encoded characters; the
        // staged thumbnail keeps the exact URL.
        return call(QStringLiteral("setThumbnail ") + artwork.toString(),
                    [&](FakeControlsState &s) { s.staged.thumbnail = artwork; });
    }
    CallResult updateDisplay() override
    {
        // `staged` is kept, so later updates build on it: title A, update, artist B, update shows
        // both A and B.
        return call(QStringLiteral("updateDisplay"), [](FakeControlsState &s) { s.shown = s.staged; });
    }
    CallResult clearAll() override
    {
        // Resets both copies at once, so no updateDisplay() is needed to empty what is shown.
        return call(QStringLiteral("clearAll"), [](FakeControlsState &s) { s.staged = s.shown = FakeDisplay{}; });
    }

    // The token is written only when the call succeeds; after a failure `*token` is as the caller
    // left it and no handler is stored.
    CallResult addButtonPressed(ButtonPressedHandler handler, qint64 *token) override
    {
        return call(QStringLiteral("addButtonPressed"), [&](FakeControlsState &s) {
            std::lock_guard lock(s.handlersMutex);
            *token = s.nextToken++;
            s.buttonHandlers[*token] = std::move(handler);
        });
    }
    // On success the handler is gone and, if a press was running it on another thread, has
    // returned. An unknown token is ignored. A failure by failCall leaves the handler registered,
    // so a later press still reaches it.
    CallResult removeButtonPressed(qint64 token) override
    {
        return call(QStringLiteral("removeButtonPressed"), [&](FakeControlsState &s) {
            std::lock_guard lock(s.handlersMutex);
            s.buttonHandlers.erase(token);
        });
    }
    CallResult addPlaybackPositionChangeRequested(PositionChangeRequestedHandler handler, qint64 *token) override
    {
        return call(QStringLiteral("addPlaybackPositionChangeRequested"), [&](FakeControlsState &s) {
            std::lock_guard lock(s.handlersMutex);
            *token = s.nextToken++;
            s.positionHandlers[*token] = std::move(handler);
        });
    }
    CallResult removePlaybackPositionChangeRequested(qint64 token) override
    {
        return call(QStringLiteral("removePlaybackPositionChangeRequested"), [&](FakeControlsState &s) {
            std::lock_guard lock(s.handlersMutex);
            s.positionHandlers.erase(token);
        });
    }
    CallResult addQueueChangeRequested(QueueChangeRequestedHandler handler, qint64 *token) override
    {
        return call(QStringLiteral("addQueueChangeRequested"), [&](FakeControlsState &s) {
            std::lock_guard lock(s.handlersMutex);
            *token = s.nextToken++;
            s.queueHandlers[*token] = std::move(handler);
        });
    }
    CallResult removeQueueChangeRequested(qint64 token) override
    {
        return call(QStringLiteral("removeQueueChangeRequested"), [&](FakeControlsState &s) {
            std::lock_guard lock(s.handlersMutex);
            s.queueHandlers.erase(token);
        });
    }

private:
    // Effect for calls that are only logged; as it returns void, call() reports success.
    static void nothing(FakeControlsState &) {}

    // Records the call; the k-th one fails without effect, any other applies `effect`.
    template <typename Effect>
    CallResult call(const QString &what, Effect &&effect)
    {
        std::unique_lock lock(m_state->mutex);
        m_state->calls.append(what);
        // The entry was just added, so the count includes this call: with failCall 3 and two
        // entries before, this one fails and the fourth goes through again. 0 never matches, as
        // the list holds at least one entry.
        if (m_state->failCall == m_state->calls.size())
            return CallResult::failure(QStringLiteral("call failed on command"));
        // An effect that returns a CallResult decides the outcome itself; one that returns void
        // always succeeds.
        if constexpr (std::is_same_v<std::invoke_result_t<Effect, FakeControlsState &>, CallResult>) {
            return effect(*m_state);
        } else {
            effect(*m_state);
            return {};
        }
    }

    std::shared_ptr<FakeControlsState> m_state;
};

} // namespace keelson::test
