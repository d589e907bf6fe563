#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/media/items/media_item.h"
#include "app/music/screens/music_detail_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

namespace zorvan {

class AppContext;
class ScreenRoutes;

// The music parts of an album or artist page in the running application:
// the page as a music caller, the context's downloads, the background-download
// confirmation. The page's view is set once it exists.
class ContextMusicDetailEnvironment final : public MusicDetailEnvironment
{
public:
    explicit ContextMusicDetailEnvironment(AppContext &context);
    void setView(QQuickItem *view) { m_view = view; }

    MusicCaller musicCaller() override;
    DownloadProviderActions *downloads() override { return &m_downloads; }
    QCoro::Task<bool> confirmBackgroundDownload() override;

private:
    AppContext &m_context;
    QPointer<QQuickItem> m_view;
    DownloadProviderActions m_downloads;
};

// The album and artist pages, pushed on the navigator nearest `from`; each
// completes once its page is closed.
QCoro::Task<QVariant> pushAlbumDetail(AppContext &context, QQuickItem *from, MediaItem album);
QCoro::Task<QVariant> pushArtistDetail(AppContext &context, QQuickItem *from, MediaItem artist);

// Registers screen_route::musicAlbum and screen_route::musicArtist.
void registerMusicDetailRoutes(ScreenRoutes &routes);

} // namespace zorvan
