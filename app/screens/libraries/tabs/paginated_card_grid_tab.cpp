/*
 * Supplies the grid key navigation, the card layout choice and the collection and playlist
 * specifics of the paged card tabs. The four target functions are pure arithmetic on a cell index
 * and return either a neighbour's index or a negative GridCellTarget value. The two tab states
 * plug their texts, icon and page request into the shared template, which does the paging, focus
 * and card keeping.
 */
#include "app/screens/libraries/tabs/paginated_card_grid_tab.h"

#include "app/media/media_server_client.h"
#include "app/services/servers/provider_extensions.h"

#include <algorithm>

namespace zorvan {

int gridUpTarget(int index, int columns)
{
    // With 5 columns, cell 3 goes to the tab bar and cell 7 to cell 2.
    return index < columns ? gridTargetTabBar : index - columns;
}

int gridDownTarget(int index, int columns, int total)
{
    // With 12 cells in 5 columns, cell 6 goes to 11, while cell 7 has nothing below it (12 is not
    // under 12) and gives gridTargetNone.
    return index + columns < total ? index + columns : gridTargetNone;
}

int gridLeftTarget(int index, int columns)
{
    // The columns test comes first because a modulo by zero is undefined; without columns, Left
    // goes to the side rail.
    return columns > 0 && index % columns != 0 ? index - 1 : gridTargetSidebar;
}

int gridRightTarget(int index, int columns, int total)
{
    // With 12 cells in 5 columns, cell 4 stops at the row's end and cell 11 at the last cell,
    // while cell 10 goes to 11.
    if (columns <= 0 || index % columns == columns - 1 || index + 1 >= total)
        return gridTargetNone;
    return index + 1;
}

bool isMusicCollection(const MediaItem &item, const MediaLibrary &library)
{
    if (isMusicKind(item.kind()))
        return true;
    // A Plex collection whose own kind is not music still counts when its library is; items of
    // other servers are judged by their own kind alone.
    return item.isPlex() && isMusicKind(library.kind);
}

MediaCardConfig gridCellCardConfig(MediaCardSubject subject, bool listMode, bool tvFullCardLayout, bool square)
{
    MediaCardConfig config;
    config.item = std::move(subject);
    config.forceGridMode = !listMode;
    config.forceListMode = listMode;
    if (square)
        config.cardShape = CardShape::square;
    // Square wins over full bleed. The TV condition is not checked here: the caller must already
    // have applied it.
    config.fullBleedImage = tvFullCardLayout && !square;
    return config;
}

// Collections

LibraryCollectionsTabState::LibraryCollectionsTabState(LibraryTabEnvironment &environment, BaseLibraryTab widget,
                                                       QObject *parent)
    : CollectionsTabBase(environment, std::move(widget))
{
    setParent(parent);
    // The starting values are recorded before the connection, so the first state change has
    // something to be compared with.
    m_sections.remember();
    connect(this, &LibraryTabObject::stateChanged, this, [this] { m_sections.notify(); });
}

LibraryCollectionsTabState::~LibraryCollectionsTabState()
{
    // Called here because a base destructor would no longer reach this class's overrides. A handle
    // has already unmounted its state by then, so unmount has to accept a second call.
    unmount();
}

bool LibraryCollectionsTabState::squareCards() const
{
    const auto &loaded = itemsByIndex();
    // all_of is true for an empty range, so without this test the tab would claim square cards
    // before its first page arrives.
    if (loaded.empty())
        return false;
    return std::all_of(loaded.begin(), loaded.end(),
                       [this](const auto &entry) { return isMusicCollection(entry.second, library()); });
}

QString LibraryCollectionsTabState::errorContext() const
{
    return texts().collections()->title();
}

QString LibraryCollectionsTabState::emptyMessage() const
{
    return texts().libraries()->noCollections();
}

IconGlyph LibraryCollectionsTabState::emptyIconGlyph() const
{
    return IconGlyph{0xE2C8};
}

QCoro::Task<LibraryPage<MediaItem>> LibraryCollectionsTabState::fetchPage(int start, int count, AbortController *abort)
{
    // The local shared pointer lives in the coroutine frame and keeps the client alive until the
    // page arrives. The list call takes count before start, the reverse of this method's order.
    std::shared_ptr<MediaServerClient> client = environment().clients().getMediaClientForLibrary(library());
    co_return co_await client->lists().fetchCollectionsPage(library().id, abort, count, start);
}

// Playlists

LibraryPlaylistsTabState::LibraryPlaylistsTabState(LibraryTabEnvironment &environment, BaseLibraryTab widget,
                                                   QObject *parent)
    : PlaylistsTabBase(environment, std::move(widget))
{
    setParent(parent);
    m_sections.remember();
    connect(this, &LibraryTabObject::stateChanged, this, [this] { m_sections.notify(); });
}

LibraryPlaylistsTabState::~LibraryPlaylistsTabState()
{
    unmount();
}

QString LibraryPlaylistsTabState::playlistType() const
{
    return library().kind == MediaKind::artist ? QStringLiteral("audio") : QStringLiteral("video");
}

QString LibraryPlaylistsTabState::errorContext() const
{
    return texts().playlists()->title();
}

QString LibraryPlaylistsTabState::emptyMessage() const
{
    return texts().playlists()->noPlaylists();
}

IconGlyph LibraryPlaylistsTabState::emptyIconGlyph() const
{
    return IconGlyph{0xE05F};
}

QCoro::Task<LibraryPage<MediaPlaylist>> LibraryPlaylistsTabState::fetchPage(int start, int count,
                                                                            AbortController *abort)
{
    // The library picks only the client and the playlist type; its id is not sent, so two video
    // libraries of one server ask for the same list.
    std::shared_ptr<MediaServerClient> client = environment().clients().getMediaClientForLibrary(library());
    co_return co_await client->lists().fetchPlaylistsPage(abort, playlistType(), count, start);
}

} // namespace zorvan
