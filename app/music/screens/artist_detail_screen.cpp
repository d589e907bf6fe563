/*
 * Turns the discography groups fetched for one artist into a flat list of albums, plus section
 * records saying where each group sits in that list. A load is driven by the base class:
 * fetchItems() sets the groups aside, and itemsReplaced() makes them current once the flat list
 * has been taken over. Sections are derived from the current groups at each request, so they stay
 * in step with the list on show. Play and shuffle do not use that list; they fetch the artist's
 * playable items anew and hand them to the shared track player.
 */
#include "app/music/screens/artist_detail_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/translations.h"
#include "app/media/error_message_utils.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

QString discographyGroupTitle(const i18n::Translations &texts, DiscographyGroupKind kind)
{
    switch (kind) {
    case DiscographyGroupKind::albums:
        return texts.libraries()->groupings()->albums();
    case DiscographyGroupKind::singlesAndEps:
        return texts.music()->discography()->singlesAndEps();
    case DiscographyGroupKind::live:
        return texts.music()->discography()->live();
    case DiscographyGroupKind::compilations:
        return texts.music()->discography()->compilations();
    }
    return QString();
}

QList<DiscographySection> discographySections(const i18n::Translations &texts,
                                              const QList<ArtistDiscographyGroup> &groups)
{
    QList<DiscographySection> sections;
    if (groups.size() < 2)
        return sections;
    int offset = 0;
    for (const ArtistDiscographyGroup &group : groups) {
        const int count = int(group.items.size());
        sections.append({.kind = group.kind,
                         .title = discographyGroupTitle(texts, group.kind),
                         .offset = offset,
                         .count = count});
        // Groups of 12, 5 and 3 albums get the offsets 0, 12 and 17, which match the flat list
        // only because fetchItems() appends the groups in this same order.
        offset += count;
    }
    return sections;
}

ArtistDetailScreenState::ArtistDetailScreenState(DetailPageEnvironment &environment, MusicDetailEnvironment &music,
                                                 MediaItem artist, QObject *parent)
    : MusicListDetailScreen(environment, music, std::move(artist), parent)
{
    connect(this, &BaseMediaListDetailScreen::changed, this, &ArtistDetailScreenState::genresLineChanged);
    connect(this, &BaseMediaListDetailScreen::changed, this, &ArtistDetailScreenState::summaryChanged);
    // sectionsChanged is also the signal handed to followedRows() below, so a change of the page
    // reaches the section model through this link.
    connect(this, &BaseMediaListDetailScreen::changed, this, &ArtistDetailScreenState::sectionsChanged);
    m_sectionModel =
            followedRows(this, &ArtistDetailScreenState::sectionsForView, &ArtistDetailScreenState::sectionsChanged);
}

QVariantList ArtistDetailScreenState::sectionsForView() const
{
    QVariantList view;
    for (const DiscographySection &section : sections()) {
        view.append(QVariantMap{{QStringLiteral("title"), section.title},
                                {QStringLiteral("offset"), section.offset},
                                {QStringLiteral("count"), section.count}});
    }
    return view;
}

QString ArtistDetailScreenState::genresLine() const
{
    // Absent genres count as an empty list and give an empty line; "Rock" and "Jazz" give "Rock ·
    // Jazz".
    return item().genres().value_or(QStringList()).join(QStringLiteral(" · "));
}

QCoro::Task<QList<MediaItem>> ArtistDetailScreenState::fetchItems()
{
    const LifeGuard::Token life = screenLife().token();
    const std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
    // A copy in the coroutine's own frame, so the fetch's argument does not depend on the page's
    // member while the coroutine is suspended.
    const MediaItem artist = item();
    // Kept apart from m_groups because loadItems() may still drop this result; written there
    // directly, the sections would describe albums that are not in the list. The wait is guarded
    // since the assignment after it touches the page.
    m_fetchedGroups = co_await life.guard(client->fetchArtistDiscography(artist));
    QList<MediaItem> albums;
    for (const ArtistDiscographyGroup &group : std::as_const(m_fetchedGroups))
        albums.append(group.items);
    co_return albums;
}

void ArtistDetailScreenState::itemsReplaced()
{
    // loadItems() calls this after setItems() and before markNeedsBuild(), so the rebuild sees
    // items and sections of the same load. A failed load does not get here and leaves the earlier
    // groups in place.
    m_groups = m_fetchedGroups;
}

QList<DetailAppBarAction> ArtistDetailScreenState::getAppBarActions() const
{
    // playAll() is not const while this getter is. The actions keep the bare pointer, so they may
    // run only while the page exists.
    auto *self = const_cast<ArtistDetailScreenState *>(this);
    return musicAppBarActions(
            [self] { runDetached(self->playAll(false), QStringLiteral("Playing an artist failed")); },
            [self] { runDetached(self->playAll(true), QStringLiteral("Shuffling an artist failed")); });
}

QCoro::Task<void> ArtistDetailScreenState::playAll(bool shuffle)
{
    const LifeGuard::Token life = screenLife().token();
    // The lambda is itself a coroutine: its captures live in the closure, not in the coroutine
    // frame, so the closure must outlive the running fetch.
    MusicTracksFetch fetch = [this, life]() -> QCoro::Task<QList<MediaItem>> {
        if (!life.alive())
            co_return {};
        const std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
        co_return co_await client->fetchPlayableDescendants(item().id());
    };
    FetchedTracksOptions options;
    options.shuffle = shuffle;
    options.onEmpty = [this, life] {
        // The token is asked first, because isMounted() is a call on the page and must not be made
        // once the page is gone.
        if (life.alive() && isMounted())
            environment().showInfoSnackBar(emptyMessage());
    };
    options.onError = [this, life](std::exception_ptr error) {
        if (life.alive() && isMounted())
            environment().showErrorSnackBar(localizedLoadErrorMessage(texts(), error, QString(), title()));
    };
    MusicCaller caller = music().musicCaller();
    // A check supplied by the environment is kept; the page's own one only fills the gap.
    if (!caller.isMounted)
        caller.isMounted = [this, life] { return life.alive() && isMounted(); };
    MusicPlayContext context{.label = item().displayTitle(), .kind = MusicPlayContextKind::artist};
    co_await playFetchedTracks(std::move(caller), std::move(fetch), std::move(context), std::move(options));
}

bool ArtistDetailScreenState::groupTileUp(int index, int columnCount)
{
    const QList<DiscographySection> all = sections();
    // Without sections the page is one grid holding all items. With sections of 12 and 5 albums,
    // index 13 belongs to the second grid and returns false whatever its row.
    const int firstGridCount = all.isEmpty() ? int(items().size()) : all.first().count;
    if (index >= firstGridCount || !tileLinksUp(index, columnCount))
        return false;
    navigateToAppBar();
    return true;
}

} // namespace zorvan
