#pragma once

#include "app/media/items/server_id.h"
#include "app/utils/async/serial_future_queue.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zorvan {

// The operating system's shelf of recently played items, kept per profile,
// over the channels "com.quilby/watch_next" and "com.quilby/system_shelf".
// This platform has no such shelf: the service follows which profile's session
// is current and counts session changes, its shelf mutations and syncs do
// nothing, and no tap ever arrives (taps would reach the tap handler).
class SystemShelfService
{
public:
    static constexpr const char *watchNextChannel = "com.quilby/watch_next";
    static constexpr const char *shelfChannel = "com.quilby/system_shelf";

    // Serves the incoming calls of both channels on `messenger` (a detached
    // one: nothing arrives).
    explicit SystemShelfService(engine::BinaryMessenger messenger = {});
    ~SystemShelfService();
    SystemShelfService(const SystemShelfService &) = delete;
    SystemShelfService &operator=(const SystemShelfService &) = delete;

    // Makes `profileId` the current profile (the session counter rises when it
    // changes); an empty id raises ArgumentError.
    void beginProfileSession(const QString &profileId);
    // Forgets `profileId` when it is the current profile and queues the shelf's
    // mutation; any other id changes nothing.
    QCoro::Task<void> endProfileSession(const QString &profileId);

    // Pushes the continue-watching row to the shelf: false, there is no shelf.
    QCoro::Task<bool> syncFromContinueWatching();
    QCoro::Task<bool> syncServerSources();
    // The content id that launched the application from the shelf: none here.
    QCoro::Task<std::optional<QString>> getInitialDeepLink();

    // "quilby_<server id>_<item key>" as (server id, item key); the item key
    // may hold underscores. None without the prefix or without both parts; a
    // blank server id throws ArgumentError.
    static std::optional<std::pair<ServerId, QString>> parseContentId(const QString &contentId);

    // Called with the content id of a tapped shelf item.
    void setTapHandler(std::function<void(const QString &contentId)> handler) { m_tapHandler = std::move(handler); }

    const QString &currentProfileId() const { return m_currentProfileId; }
    int sessionCounter() const { return m_sessionCounter; }

private:
    // Answers "onWatchNextTap" and "onShelfItemTap"; anything else with nothing.
    void handleCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_watchNext;
    engine::MethodChannel m_shelf;
    std::function<void(const QString &)> m_tapHandler;
    QString m_currentProfileId;
    int m_sessionCounter = 0;
    SerialFutureQueue m_mutations;
};

} // namespace zorvan
