/*
 * Keeps the state behind the downloads tabs: a grid of shows or movies and a flat music list of
 * album headers and tracks. Each reload takes a fresh snapshot from the environment and matches it
 * by global key to what is already there, so cards and rows that still apply survive with their
 * identity. Cards and track rows are made on request only, by cardAt and trackRowAt. A user's
 * action travels back out through the environment, which starts playback, opens menus or moves the
 * focus to the sidebar.
 */
#include "app/downloads/screens/downloaded_media_grid.h"

#include "app/downloads/screens/downloads_log.h"
#include "app/i18n/translations.h"
#include "app/music/widgets/mini_player_inset_controller.h"
#include "app/services/settings/settings_keys.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/cards/media_card.h"

#include <QQmlEngine>

namespace zorvan {

namespace {

// What a card shows of its item, so that a notification that changed
// nothing of it (a progress update elsewhere) keeps the card.
QString cardFingerprint(const MediaItem &item)
{
    // An absent number is written as "-", so "not set" and 0 give different texts. A view count of
    // 1 with no offset contributes "1" and "-"; once playback has left an offset of 5000 the
    // second part is "5000" and the card is made anew.
    const auto number = [](const auto &value) { return value ? QString::number(*value) : QStringLiteral("-"); };
    return QStringList{item.title().value_or(QString()), item.thumbPath().value_or(QString()), number(item.viewCount()),
                       number(item.viewOffsetMs()),      number(item.viewedLeafCount()),       number(item.leafCount()),
                       number(item.lastViewedAt())}
            .join(QChar(0x1f));
}

} // namespace

// What the tabs share

DownloadedContentState::DownloadedContentState(DownloadsScreenEnvironment &environment, int emptyIcon,
                                               std::function<void()> onBack, QObject *parent)
    : FirstItemFocusList(parent), m_environment(environment), m_emptyIcon(emptyIcon), m_onBack(std::move(onBack))
{}

QString DownloadedContentState::emptyMessage() const
{
    return m_environment.texts().downloads()->noDownloads();
}

QString DownloadedContentState::emptyDescription() const
{
    return m_environment.texts().downloads()->noDownloadsDescription();
}

void DownloadedContentState::back()
{
    if (m_onBack)
        m_onBack();
}

// The grid

DownloadedMediaGridState::DownloadedMediaGridState(DownloadsScreenEnvironment &environment, DownloadType type,
                                                   std::function<void()> onBack, QObject *parent)
    : DownloadedContentState(environment, 0xF090, std::move(onBack), parent), m_type(type)
{
    connect(&m_environment, &DownloadsScreenEnvironment::downloadsChanged, this, [this] {
        if (isMounted())
            reload();
    });
}

DownloadedMediaGridState::~DownloadedMediaGridState()
{
    // The cards are children of this object and would otherwise be deleted by ~QObject, after
    // m_cards and the other members are gone. A card that died earlier reads as null through its
    // QPointer, and deleting null does nothing.
    unmount();
    for (const QPointer<MediaCardState> &card : std::as_const(m_cards))
        delete card.data();
}

PreferenceServices &DownloadedMediaGridState::preferenceServices()
{
    return m_environment.preferences();
}

void DownloadedMediaGridState::initState()
{
    SettingsEffectMixin<MountedSetStateMixin<ScreenState>>::initState();
    try {
        const auto pref = [](const auto &p) -> std::shared_ptr<const PrefBase> { return p.clone(); };
        using K = SettingsCatalogue;
        bindRebuild({pref(K::viewMode), pref(K::libraryDensity), pref(K::tvFullCardLayout)});
    } catch (const StateError &) {
        // Without settings the grid keeps the defaults and follows no changes.
        appLogger(lcDownloadsScreen())
                .debug(QStringLiteral("Downloads grid started before the settings"),
                       errorText(std::current_exception()));
    }
    reload();
}

void DownloadedMediaGridState::markNeedsBuild()
{
    // A full reload is needed because view mode and card layout are fixed in each card's
    // configuration when cardAt makes it.
    reload();
}

bool DownloadedMediaGridState::readSettings()
{
    using K = SettingsCatalogue;
    // The defaults stand for whatever could not be read: if the service itself is missing, all
    // three remain, and values read before a StateError are kept. The return value says whether
    // the presentation differs from the current one.
    bool listMode = false;
    int density = 3;
    bool fullCard = false;
    try {
        SettingsService &settings = m_environment.preferences().settingsInstance();
        listMode = K::viewMode.readFrom(settings) == ViewMode::list;
        // Keeps the density within 1 to 5: a stored 0 becomes 1 and a stored 9 becomes 5.
        density = std::clamp(int(K::libraryDensity.readFrom(settings)), 1, 5);
        // Read only in TV mode; off elsewhere.
        fullCard = m_environment.isTv() && K::tvFullCardLayout.readFrom(settings);
    } catch (const StateError &) {}
    if (listMode == m_listMode && density == m_density && fullCard == m_fullCardLayout)
        return false;
    m_listMode = listMode;
    m_density = density;
    m_fullCardLayout = fullCard;
    return true;
}

void DownloadedMediaGridState::reload()
{
    // Settings come first, since a moved presentation invalidates every card below, whatever its
    // fingerprint says.
    const bool presentationMoved = readSettings();
    m_items = m_type == DownloadType::tvShows ? m_environment.downloadedShows() : m_environment.downloadedMovies();
    // A card stays while its item shows the same in the same presentation;
    // the others are made again when next asked for.
    QHash<QString, QString> fingerprints;
    for (const MediaItem &item : std::as_const(m_items))
        fingerprints.insert(item.globalKey(), cardFingerprint(item));
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        // Three reasons drop a card: a new presentation, an item that is gone, or one that shows
        // something else. When one show's viewed count goes from 12 to 13 of 24, only that show's
        // card is replaced.
        if (presentationMoved || !fingerprints.contains(it.key())
            || fingerprints.value(it.key()) != m_fingerprints.value(it.key())) {
            // Deletion is deferred, as the reload may have been set off from within the card or
            // while the view still uses it.
            if (it.value())
                it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    m_fingerprints = std::move(fingerprints);
    // Signals go out last, when items, cards and settings agree, because a listener may call
    // cardAt straight away.
    if (presentationMoved)
        Q_EMIT presentationChanged();
    Q_EMIT itemsChanged();
    Q_EMIT changed();
}

MediaCardState *DownloadedMediaGridState::cardAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    const MediaItem &item = m_items.at(index);
    const QString key = item.globalKey();
    // The lookup adds a null entry for a new key, and the reference is assigned further down;
    // nothing in between may insert into m_cards, as a rehash would leave the reference dangling.
    // A card that was deleted elsewhere reads as null too and is made again.
    QPointer<MediaCardState> &card = m_cards[key];
    if (card)
        return card;
    MediaCardConfig config{.item = item};
    config.forceListMode = m_listMode;
    config.forceGridMode = !m_listMode;
    config.isOffline = true;
    config.fullBleedImage = !m_listMode && m_fullCardLayout;
    card = new MediaCardState(m_environment.cards(), std::move(config), this);
    return card;
}

bool DownloadedMediaGridState::navigateLeft(int index, int columns)
{
    // Only the first column leads out to the sidebar: with 4 columns index 8 does (8 % 4 is 0) and
    // index 9 does not. The test for columns below 1 has to come first, or the remainder would
    // divide by zero.
    if (columns < 1 || index % columns != 0)
        return false;
    m_environment.focusSidebar();
    return true;
}

// The music list

void DownloadedMusicModel::setEntries(QList<DownloadedMusicEntry> entries, QStringList covers)
{
    const int oldCount = count();
    QList<Row> rows;
    rows.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        DownloadedMusicEntry &entry = entries[i];
        Look look;
        if (entry.album) {
            // The prefix keeps a header's key apart from the track keys in the same list, should
            // the ids coincide.
            look.key = QStringLiteral("album:") + entry.album->globalKey();
            look.isHeader = true;
            look.title = entry.album->displayTitle();
            look.subtitle = entry.album->albumArtistTitle().value_or(QString());
            // The covers run parallel to the entries as passed in, so i also counts entries
            // skipped below; a missing cover reads as an empty string.
            look.cover = covers.value(i);
        } else if (entry.trackIndex >= 0 && entry.trackIndex < entry.tracks.size()) {
            const MediaItem &track = entry.tracks.at(entry.trackIndex);
            look.key = track.globalKey();
            look.title = track.title().value_or(QString());
            look.subtitle = track.trackArtistTitle().value_or(QString());
            look.cover = covers.value(i);
            look.trackNumber = track.trackNumber().value_or(0);
        } else {
            continue;
        }
        look.isFirst = entry.isFirst;
        look.isLast = entry.isLast;
        rows.append(Row{.entry = std::move(entry), .look = std::move(look)});
    }
    // A kept row takes the new entry also when it shows the same: a track's
    // album list may have grown.
    const auto keyOf = [](const Row &row) { return row.look.key; };
    const auto same = [](Row &kept, Row &next) {
        kept.entry = next.entry;
        return kept.look == next.look;
    };
    updateKeyedRows(m_rows, std::move(rows), keyOf, same,
                    {IsHeaderRole, TitleRole, SubtitleRole, CoverRole, TrackNumberRole, IsFirstRole, IsLastRole});
    if (oldCount != count())
        Q_EMIT countChanged();
}

const DownloadedMusicEntry *DownloadedMusicModel::entryAt(int row) const
{
    // The pointer leads into m_rows and holds only until the next setEntries; a row out of range
    // gives null.
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row).entry : nullptr;
}

int DownloadedMusicModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadedMusicModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Look &look = m_rows.at(index.row()).look;
    switch (role) {
    case KeyRole:
        return look.key;
    case IsHeaderRole:
        return look.isHeader;
    case TitleRole:
        return look.title;
    case SubtitleRole:
        return look.subtitle;
    case CoverRole:
        return look.cover;
    case TrackNumberRole:
        // A header has no number at all, while a track without one reports 0.
        return look.isHeader ? QVariant() : QVariant(look.trackNumber);
    case IsFirstRole:
        return look.isFirst;
    case IsLastRole:
        return look.isLast;
    default:
        return {};
    }
}

QHash<int, QByteArray> DownloadedMusicModel::roleNames() const
{
    return {{KeyRole, "key"},           {IsHeaderRole, "isHeader"}, {TitleRole, "title"},
            {SubtitleRole, "subtitle"}, {CoverRole, "cover"},       {TrackNumberRole, "trackNumber"},
            {IsFirstRole, "isFirst"},   {IsLastRole, "isLast"}};
}

DownloadedMusicListState::DownloadedMusicListState(DownloadsScreenEnvironment &environment,
                                                   std::function<void()> onBack, QObject *parent)
    : DownloadedContentState(environment, 0xE405, std::move(onBack), parent), m_model(this)
{}

QList<DownloadedMusicEntry> DownloadedMusicListState::rowModels(const DownloadsScreenEnvironment &environment)
{
    QList<DownloadedMusicEntry> entries;
    for (const MediaItem &album : environment.downloadedAlbums()) {
        // An album with three tracks gives four entries: the header, then track indexes 0, 1 and
        // 2, with isFirst on 0 and isLast on 2. A single track is both. Each track entry holds the
        // album's whole list, which playFrom needs for the queue.
        const QList<MediaItem> tracks = environment.downloadedTracksForAlbum(album.id());
        if (tracks.isEmpty())
            continue;
        entries.append({.album = album});
        for (int i = 0; i < tracks.size(); ++i)
            entries.append({.tracks = tracks, .trackIndex = i, .isFirst = i == 0, .isLast = i == tracks.size() - 1});
    }
    return entries;
}

void DownloadedMusicListState::reload()
{
    const bool wasEmpty = isEmpty();
    QList<DownloadedMusicEntry> entries = rowModels(m_environment);
    QStringList covers;
    for (const DownloadedMusicEntry &entry : std::as_const(entries)) {
        // Track entries carry no album and get an empty cover, which still has to be appended to
        // keep covers in step with entries.
        QString cover;
        if (entry.album && entry.album->serverId() && entry.album->thumbPath())
            cover = m_environment.artworkLocalPath(*entry.album->serverId(), *entry.album->thumbPath())
                            .value_or(QString());
        covers.append(cover);
    }
    m_model.setEntries(std::move(entries), std::move(covers));
    // A track's place in its album may have moved (a track before it gone).
    for (int row = 0; row < m_model.count(); ++row) {
        const DownloadedMusicEntry *entry = m_model.entryAt(row);
        if (!entry || entry->album || entry->trackIndex < 0 || entry->trackIndex >= entry->tracks.size())
            continue;
        const MediaItem &track = entry->tracks.at(entry->trackIndex);
        // Only rows that were already handed out are refreshed; the others take the current item
        // when trackRowAt makes them.
        if (TrackRowState *trackRow = m_trackRows.value(track.globalKey())) {
            trackRow->setItem(track);
            trackRow->setOptions(trackRowOptions(*entry));
        }
    }
    if (wasEmpty != isEmpty())
        Q_EMIT isEmptyChanged();
}

TrackRowState::Options DownloadedMusicListState::trackRowOptions(const DownloadedMusicEntry &entry) const
{
    // Every track says its artist, the album's own too; the whole list is
    // downloaded, so no row carries a download badge.
    return {.isFirst = entry.isFirst,
            .isLast = entry.isLast,
            .showArtist = true,
            .showTrackNumber = true,
            .showDownloadStatus = false,
            .enableContextMenu = true};
}

int DownloadedMusicListState::rowOfTrack(const QString &globalKey) const
{
    for (int row = 0; row < m_model.count(); ++row) {
        const DownloadedMusicEntry *entry = m_model.entryAt(row);
        if (entry && !entry->album && entry->trackIndex >= 0 && entry->trackIndex < entry->tracks.size()
            && entry->tracks.at(entry->trackIndex).globalKey() == globalKey)
            return row;
    }
    return -1;
}

TrackRowState *DownloadedMusicListState::trackRowAt(int row)
{
    const DownloadedMusicEntry *entry = m_model.entryAt(row);
    if (!entry || entry->album || entry->trackIndex < 0 || entry->trackIndex >= entry->tracks.size())
        return nullptr;
    const MediaItem &track = entry->tracks.at(entry->trackIndex);
    const QString key = track.globalKey();
    if (TrackRowState *existing = m_trackRows.value(key))
        return existing;
    TrackRowState::Hooks hooks;
    // By key, not by row: the list may have moved since the row was made.
    hooks.onTap = [this, key] {
        // If a track above was deleted, the tapped one may have gone from row 5 to row 4; a track
        // no longer listed gives -1 and the tap does nothing.
        const int now = rowOfTrack(key);
        if (now >= 0)
            playFrom(now);
    };
    hooks.onBack = [this] { back(); };
    hooks.openContextMenu = [this](const MediaItem &item, std::optional<QPointF> at) {
        runDetached(m_environment.cards().showMediaContextMenu({.item = item}, at),
                    QStringLiteral("The downloaded track's menu failed"));
    };
    auto *trackRow =
            new TrackRowState(track, m_environment.musicService(), trackRowOptions(*entry), std::move(hooks), this);
    // Keeps the QML engine from garbage-collecting an object that m_trackRows goes on handing out.
    QQmlEngine::setObjectOwnership(trackRow, QQmlEngine::CppOwnership);
    m_trackRows.insert(key, trackRow);
    return trackRow;
}

double DownloadedMusicListState::bottomInset() const
{
    // Gives 16 without a mini player; with an overlay 72 high, 88.
    return 16 + (m_inset ? m_inset->overlayHeight() : 0);
}

void DownloadedMusicListState::followMiniPlayer()
{
    MiniPlayerInsetController *inset = m_environment.miniPlayerInset();
    if (inset == m_inset)
        return;
    // Measured with the old controller still in place, so the signal is sent only if switching
    // changes the inset. The old connection is cut before the new one is made, or a controller no
    // longer followed would keep reporting.
    const double before = bottomInset();
    disconnect(m_insetConnection);
    m_inset = inset;
    if (inset)
        m_insetConnection = connect(inset, &MiniPlayerInsetController::overlayHeightChanged, this,
                                    &DownloadedMusicListState::bottomInsetChanged);
    if (before != bottomInset())
        Q_EMIT bottomInsetChanged();
}

void DownloadedMusicListState::playFrom(int row)
{
    const DownloadedMusicEntry *found = m_model.entryAt(row);
    if (!found)
        return;
    const DownloadedMusicEntry &entry = *found;
    if (entry.album || entry.trackIndex < 0 || entry.trackIndex >= entry.tracks.size())
        return;
    // The queue is the whole album, started at the chosen track. The request holds its own copies,
    // so a reload that replaces the model's rows while playback starts does not affect it.
    DownloadedTracksPlayRequest request{.tracks = entry.tracks,
                                        .startIndex = entry.trackIndex,
                                        .albumTitle =
                                                entry.tracks.at(entry.trackIndex).albumTitle().value_or(QString())};
    runDetached(m_environment.playTracks(std::move(request)), QStringLiteral("Playing downloaded music failed"));
}

} // namespace zorvan
