#pragma once

#include "app/music/screens/now_playing_screen.h"
#include "app/navigation/screen_routes.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

#include <memory>

namespace zorvan {

class AppContext;
class MediaServerClient;
class ServerClientLookup;

// The now-playing screen's surroundings in the application: the request's
// music service, the context's form factor, effects mode, servers and texts;
// the page's navigator, frames, snack bars, menus and sheets.
class ContextNowPlayingScreenEnvironment final : public NowPlayingScreenEnvironment
{
    Q_OBJECT
public:
    ContextNowPlayingScreenEnvironment(AppContext &context, MusicPlaybackService *service);
    ~ContextNowPlayingScreenEnvironment() override;

    void setView(QQuickItem *view) { m_view = view; }

    MusicPlaybackService *service() const override;
    bool isTv() const override;
    bool isDesktop() const override;
    bool reducedEffects() const override;
    bool isKeyboardMode() const override;
    bool isShown() const override;
    bool canPop() const override;
    void pop() override;
    void afterNextFrame(std::function<void()> action) override;
    void showErrorSnackBar(const QString &text) override;
    QCoro::Task<std::optional<QString>> showSleepTimerSheet(QList<NowPlayingSleepEntry> entries) override;
    void showQueueSheet() override;
    bool hasServerClient(const QString &serverId) const override;
    void openArtistById(const MediaItem &track, const QString &artistId) override;
    void showTrackMenu(const MediaItem &track, QQuickItem *anchor, std::function<void()> onSleepTimer) override;
    const i18n::Translations &texts() const override;

private:
    QQuickItem *frame() const;
    std::shared_ptr<MediaServerClient> clientFor(const QString &serverId) const;

    AppContext &m_context;
    QPointer<MusicPlaybackService> m_service;
    QPointer<QQuickItem> m_view;
    std::unique_ptr<ServerClientLookup> m_servers;
    LifeGuard m_life;
};

// Pushes the now-playing screen of the request's service on the navigator
// nearest `from` as the route named screen_route::nowPlaying; completes when
// it is closed (at once without a service).
QCoro::Task<QVariant> pushNowPlayingScreen(AppContext &context, QQuickItem *from, NowPlayingScreenRequest request);

// Registers the screen as screen_route::nowPlaying.
void registerNowPlayingScreenRoute(ScreenRoutes &routes);

} // namespace zorvan
