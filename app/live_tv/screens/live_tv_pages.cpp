/*
 * Connects the live TV screens to the running application. ContextLiveTvActionsEnvironment finds
 * server clients, starts the player for a tuned channel and opens the details sheet, taking what
 * it needs from the AppContext. The schedule page is built by pushLiveTvShowSchedule, which
 * creates an environment and a screen state over it and gives both to pushScreenPage.
 * registerLiveTvPageRoutes makes that function reachable by route.
 */
#include "app/live_tv/screens/live_tv_pages.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/formatters.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/live_tv/screens/live_tv_show_schedule_screen.h"
#include "app/live_tv/screens/program_details_sheet.h"
#include "app/live_tv/screens/recording_actions.h"
#include "app/navigation/live_tv_navigation.h"
#include "app/navigation/screen_page.h"
#include "app/navigation/screen_routes.h"
#include "app/navigation/video_player_launch_context.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QQmlEngine>

namespace zorvan {

namespace {

// Holds the host in the coroutine's own frame, because the sheet only gets a reference to it and
// needs it until the sheet is done. It is a free function so that the name below finds the free
// showProgramDetailsSheet; inside the class the member of that name would hide it.
QCoro::Task<void> runDetailsSheet(QPointer<QQuickItem> context, std::unique_ptr<RecordingActionsHost> host,
                                  ProgramDetailsContent content)
{
    co_await showProgramDetailsSheet(context, *host, std::move(content), platformUses24HourClock());
}

// What the schedule page runs over; the page's own sheet host is where its
// dialogs and sheets open.
class ShowScheduleEnvironment : public QObject
{
public:
    ShowScheduleEnvironment(AppContext &context, QQuickItem *from)
        : actions(context), recording(from, *context.texts().current(), context.preferences().settingsOrNull())
    {}
    // Moves the recording host from the item the page was pushed from to the named item inside the
    // page. With a null page, or without such an item, the host keeps its earlier context.
    void setView(QQuickItem *page)
    {
        if (auto *inner = page ? page->findChild<QQuickItem *>(QStringLiteral("liveTvShowScheduleContext")) : nullptr)
            recording.setContext(inner);
    }

    // The screen state works on these objects, so the environment has to live at least as long as
    // the state.
    ContextLiveTvActionsEnvironment actions;
    QuickRecordingActionsHost recording;
};

} // namespace

ContextLiveTvActionsEnvironment::ContextLiveTvActionsEnvironment(AppContext &context, QObject *parent)
    : QObject(parent), m_context(context)
{}

std::shared_ptr<MediaServerClient> ContextLiveTvActionsEnvironment::clientForServer(const QString &serverId) const
{
    return m_context.serverProvider().getClientForServer(serverId);
}

QCoro::Task<void> ContextLiveTvActionsEnvironment::tune(QQuickItem *context, LiveTvChannel channel,
                                                        QList<LiveTvChannel> channels)
{
    std::shared_ptr<ScreenVideoPlayerLaunchContext> player = screenPlayerLaunch(m_context, context);
    // Without a launch context there is no player to open, so the request ends with a warning and
    // no exception.
    if (!player) {
        appLogger(lcLiveTv()).warning(QStringLiteral("A channel was tuned from a screen outside the window"));
        co_return;
    }
    ScreenLiveTvLaunchContext launch(m_context.serverProvider(), std::move(player), context);
    // Not awaited: the task ends once navigation has been started through this call, not when the
    // player closes.
    navigateToLiveTv(launch, channel, channels, m_context.serverProvider());
}

void ContextLiveTvActionsEnvironment::showProgramDetailsSheet(QQuickItem *context, ProgramDetailsContent content)
{
    // Allocated on the heap so that ownership can pass to the detached task, which goes on after
    // this function has returned.
    auto host = std::make_unique<QuickRecordingActionsHost>(context, *m_context.texts().current(),
                                                            m_context.preferences().settingsOrNull());
    runDetached(runDetailsSheet(context, std::move(host), std::move(content)),
                QStringLiteral("The programme details sheet failed"));
}

QCoro::Task<QVariant> pushLiveTvShowSchedule(AppContext &context, QQuickItem *from, LiveTvShowScheduleRequest request)
{
    // Both objects are handed to pushScreenPage as raw pointers and are not deleted here. The
    // environment comes first because the state is constructed over its two members.
    auto *environment = new ShowScheduleEnvironment(context, from);
    auto *state = new LiveTvShowScheduleScreenState(environment->actions, environment->recording,
                                                    std::move(request.showTitle), std::move(request.serverId),
                                                    std::move(request.channels), platformUses24HourClock());
    return pushScreenPage(from, QStringLiteral("livetv/LiveTvShowScheduleScreen.qml"), state, environment, lcLiveTv());
}

void registerLiveTvPageRoutes(ScreenRoutes &routes)
{
    routes.add<LiveTvShowScheduleRequest>(screen_route::liveTvShowSchedule, &pushLiveTvShowSchedule);
}

} // namespace zorvan
