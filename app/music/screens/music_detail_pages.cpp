/*
 * Opens the album and artist pages and supplies the music environment their states call back into.
 * The registered routes lead to two thin openers, and both go through one template that builds the
 * environments and the state, pushes the QML page and waits for its result. The music environment
 * learns its view only after the push, so a caller made before that has no view.
 */
#include "app/music/screens/music_detail_pages.h"

#include "app/composition/context/app_context.h"
#include "app/music/screens/album_detail_screen.h"
#include "app/music/screens/artist_detail_screen.h"
#include "app/music/services/music_log.h"
#include "app/navigation/screen_page.h"
#include "app/navigation/screen_routes.h"
#include "app/screens/lists/list_page_environments.h"
#include "app/widgets/dialogs/download_options_dialogs.h"

namespace zorvan {

namespace {

// The page's two environments go with its state: the list one as the
// state's child (pushScreenPage), the music one with the list one.
template <typename State>
QCoro::Task<QVariant> pushMusicPage(AppContext &context, QQuickItem *from, MediaItem item, QString file)
{
    auto *environment = new ContextDetailPageEnvironment(context);
    auto *music = new ContextMusicDetailEnvironment(context);
    // The state keeps plain references to both environments. The music one is no QObject and
    // cannot be given a parent, so its deletion hangs on the end of the list environment.
    QObject::connect(environment, &QObject::destroyed, [music] { delete music; });
    auto *state = new State(*environment, *music, std::move(item));
    QPointer<ContextDetailPageEnvironment> guarded(environment);
    QPointer<State> page(state);
    // A QCoro task starts running when it is called, so the page can already exist here. It is
    // awaited only at the end because it finishes when the page closes, too late for setting the
    // view.
    QCoro::Task<QVariant> pushed = pushScreenPage(from, std::move(file), state, environment, lcMusic());
    // The music environment is deleted together with the list one, so the guarded pointer also
    // tells whether `music` may still be used.
    if (guarded && page && page->parent())
        music->setView(qobject_cast<QQuickItem *>(page->parent()));
    co_return co_await std::move(pushed);
}

} // namespace

ContextMusicDetailEnvironment::ContextMusicDetailEnvironment(AppContext &context)
    : m_context(context), m_downloads(&context.downloadProvider())
{}

MusicCaller ContextMusicDetailEnvironment::musicCaller()
{
    // The view is held by a QPointer: after its destruction the caller is made with a null view
    // instead of a dangling one.
    return musicCallerFor(m_context, m_view.data());
}

QCoro::Task<bool> ContextMusicDetailEnvironment::confirmBackgroundDownload()
{
    co_return co_await confirmBackgroundDownloadRestrictions();
}

QCoro::Task<QVariant> pushAlbumDetail(AppContext &context, QQuickItem *from, MediaItem album)
{
    return pushMusicPage<AlbumDetailScreenState>(context, from, std::move(album),
                                                 QStringLiteral("qrc:/Zorvan/music/screens/AlbumDetailScreen.qml"));
}

QCoro::Task<QVariant> pushArtistDetail(AppContext &context, QQuickItem *from, MediaItem artist)
{
    return pushMusicPage<ArtistDetailScreenState>(context, from, std::move(artist),
                                                  QStringLiteral("qrc:/Zorvan/music/screens/ArtistDetailScreen.qml"));
}

void registerMusicDetailRoutes(ScreenRoutes &routes)
{
    routes.add<MediaItem>(screen_route::musicAlbum, &pushAlbumDetail);
    routes.add<MediaItem>(screen_route::musicArtist, &pushArtistDetail);
}

} // namespace zorvan
