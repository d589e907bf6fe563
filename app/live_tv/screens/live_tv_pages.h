#pragma once

#include "app/live_tv/screens/live_tv_actions.h"
#include "app/media/playback/live_tv_support.h"

#include <QCoroTask>
#include <QObject>
#include <QVariant>

#include <functional>

class QQuickItem;

namespace zorvan {

class AppContext;
class ScreenRoutes;

namespace screen_route {
// The airings of one show on one server: a LiveTvShowScheduleRequest.
inline const QString liveTvShowSchedule = QStringLiteral("liveTvShowSchedule");
} // namespace screen_route

struct LiveTvShowScheduleRequest
{
    QString showTitle;
    QString serverId;
    QList<LiveTvChannel> channels;
};

// What the live TV screens reach of a running application: its servers, the
// details sheet and the player, which a tuned channel opens over the screen.
class ContextLiveTvActionsEnvironment final : public QObject, public LiveTvActionsEnvironment
{
    Q_OBJECT
public:
    explicit ContextLiveTvActionsEnvironment(AppContext &context, QObject *parent = nullptr);

    std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const override;
    QCoro::Task<void> tune(QQuickItem *context, LiveTvChannel channel, QList<LiveTvChannel> channels) override;
    void showProgramDetailsSheet(QQuickItem *context, ProgramDetailsContent content) override;

private:
    AppContext &m_context;
};

QCoro::Task<QVariant> pushLiveTvShowSchedule(AppContext &context, QQuickItem *from, LiveTvShowScheduleRequest request);
// Registers the show schedule page (screen_route::liveTvShowSchedule).
void registerLiveTvPageRoutes(ScreenRoutes &routes);

} // namespace zorvan
