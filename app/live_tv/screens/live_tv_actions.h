#pragma once

#include "app/media/playback/live_tv_support.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;

// What the programme details sheet shows and can do: the airing, its channel
// when the opening screen found it, its poster (a server path, loaded through
// the client of `serverId` at the sheet's size), the tune action (none without
// a channel), the airing's client when its server is connected, and who hears
// that a recording was scheduled (true) or its rule deleted (false).
struct ProgramDetailsContent
{
    LiveTvProgram program;
    std::optional<LiveTvChannel> channel;
    std::optional<QString> posterPath;
    QString serverId;
    std::function<void()> watch;
    std::shared_ptr<MediaServerClient> client;
    std::function<void(bool)> onRecordingStateChanged;
};

// What the screens that show airings ask of the application.
class LiveTvActionsEnvironment
{
public:
    virtual ~LiveTvActionsEnvironment() = default;
    // The connected server's client; null when it is not connected.
    virtual std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const = 0;
    // Opens the player on `channel`, with `channels` as the list it zaps through.
    virtual QCoro::Task<void> tune(QQuickItem *context, LiveTvChannel channel, QList<LiveTvChannel> channels) = 0;
    // Opens the programme details sheet in the sheet host nearest `context`.
    virtual void showProgramDetailsSheet(QQuickItem *context, ProgramDetailsContent content) = 0;
};

// The shared behaviour of the screens that show airings (the guide, What's
// On, a show's schedule): finding an airing's channel in the screen's own
// channel list, tuning a channel and opening an airing's details. A member of
// its screen; nothing it started runs on once it is gone.
class LiveTvActionsMixin
{
public:
    // `channels` gives the screen's channel list; `context` its own item.
    LiveTvActionsMixin(LiveTvActionsEnvironment &environment, std::function<QList<LiveTvChannel>()> channels,
                       std::function<QQuickItem *()> context);

    // The first channel of the list the programme matches.
    std::optional<LiveTvChannel> findChannelForProgram(const LiveTvProgram &program) const;
    QCoro::Task<void> tuneChannel(LiveTvChannel channel);
    // Opens the details sheet from `context` (the screen's own when null); the
    // client is that of `serverId` when given and connected, and the sheet's
    // watch button tunes `channel` when one is given.
    void showProgramDetails(std::optional<LiveTvChannel> channel, std::optional<QString> serverId,
                            std::optional<QString> posterPath, LiveTvProgram program, QQuickItem *context = nullptr,
                            std::function<void(bool)> onRecordingStateChanged = {});

    LiveTvActionsEnvironment &environment() const { return m_environment; }
    QQuickItem *context() const { return m_context ? m_context() : nullptr; }

private:
    LiveTvActionsEnvironment &m_environment;
    std::function<QList<LiveTvChannel>()> m_channels;
    std::function<QQuickItem *()> m_context;
    LifeGuard m_life;
};

} // namespace zorvan
