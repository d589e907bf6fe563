/*
 * Finds the channel of an airing in the screen's list, tunes channels and opens the details sheet.
 * The channel list and the screen's item are fetched through callbacks at each use, so their
 * current state counts, and a missing callback means an empty list or no item. Work that can
 * outlast a call is tied to m_life.
 */
#include "app/live_tv/screens/live_tv_actions.h"

#include "app/live_tv/core/live_tv_matching.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

LiveTvActionsMixin::LiveTvActionsMixin(LiveTvActionsEnvironment &environment,
                                       std::function<QList<LiveTvChannel>()> channels,
                                       std::function<QQuickItem *()> context)
    : m_environment(environment), m_channels(std::move(channels)), m_context(std::move(context))
{}

std::optional<LiveTvChannel> LiveTvActionsMixin::findChannelForProgram(const LiveTvProgram &program) const
{
    const QList<LiveTvChannel> channels = m_channels ? m_channels() : QList<LiveTvChannel>();
    for (const LiveTvChannel &channel : channels) {
        if (liveTvProgramMatchesChannel(program, channel))
            return channel;
    }
    return std::nullopt;
}

QCoro::Task<void> LiveTvActionsMixin::tuneChannel(LiveTvChannel channel)
{
    QList<LiveTvChannel> channels = m_channels ? m_channels() : QList<LiveTvChannel>();
    co_await m_life.guard(m_environment.tune(context(), std::move(channel), std::move(channels)));
}

void LiveTvActionsMixin::showProgramDetails(std::optional<LiveTvChannel> channel, std::optional<QString> serverId,
                                            std::optional<QString> posterPath, LiveTvProgram program,
                                            QQuickItem *context, std::function<void(bool)> onRecordingStateChanged)
{
    ProgramDetailsContent content;
    // An absent or blank server id does not stop the sheet: it opens with an empty server id and
    // no client.
    const bool usableServer = serverId && !serverId->trimmed().isEmpty();
    if (usableServer) {
        content.serverId = *serverId;
        content.client = m_environment.clientForServer(*serverId);
    }
    // The poster path is loaded through the client, so it is left out when there is none.
    if (content.client && posterPath && !posterPath->isEmpty())
        content.posterPath = posterPath;
    if (channel) {
        // The sheet may keep this action longer than the screen lives. The token is therefore
        // captured by value and asked before `this` is touched, and the channel is copied.
        const LifeGuard::Token alive = m_life.token();
        content.watch = [this, alive, tuned = *channel] {
            if (alive.alive())
                runDetached(tuneChannel(tuned), QStringLiteral("Tuning a live channel failed"));
        };
    }
    content.program = std::move(program);
    // Moved only now, after the watch action has taken its copy.
    content.channel = std::move(channel);
    content.onRecordingStateChanged = std::move(onRecordingStateChanged);
    m_environment.showProgramDetailsSheet(context ? context : this->context(), std::move(content));
}

} // namespace zorvan
