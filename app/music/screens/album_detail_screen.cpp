/*
 * Drives the page of one album: it loads the tracks, turns them into disc-grouped rows for QML and
 * runs playback, downloads and menus. A replaced track list drops the cached row objects and
 * resets the row model; QML then asks for a row object by track index, and each is built on first
 * use and kept until the next replacement. Download changes mark the page for a rebuild, which
 * refreshes the artist, metadata and progress properties. Coroutines and callbacks that can
 * outlive the page hold a life token and check it before they touch the page again.
 */
#include "app/music/screens/album_detail_screen.h"

#include "app/downloads/services/download_provider_actions.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/music/services/music_log.h"
#include "app/music/services/music_playback_service.h"
#include "app/music/widgets/track_row.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QQmlEngine>
#include <QSet>

namespace zorvan {

namespace {

// A missing disc number counts as 1, so an album tagged only in part does not split into a
// numbered and an unnumbered group.
int discOf(const MediaItem &track)
{
    return track.discNumber().value_or(1);
}

// The glyphs of the download action by state.
int downloadIcon(AlbumDownloadState state)
{
    switch (state) {
    case AlbumDownloadState::queueing:
        return 0xE88B; // hourglass
    case AlbumDownloadState::queued:
        return 0xE8B5; // schedule
    case AlbumDownloadState::downloading:
        return 0xF001; // downloading
    case AlbumDownloadState::completed:
        return 0xF091; // download done
    case AlbumDownloadState::partial:
        return 0xE79B; // incomplete circle
    case AlbumDownloadState::none:
        break;
    }
    return 0xF090; // download
}

} // namespace

// Works in two passes: the first learns whether there is more than one disc, the second emits the
// rows by comparing each track with its neighbours. Discs 1, 1, 2 give five rows: header 1, track
// 0 (first), track 1 (last), header 2, track 2 (both first and last). An empty list gives no rows.
QList<TrackListEntry> albumTrackRows(const QList<MediaItem> &tracks)
{
    QSet<int> discs;
    for (const MediaItem &track : tracks)
        discs.insert(discOf(track));
    const bool multiDisc = discs.size() > 1;
    QList<TrackListEntry> rows;
    const int count = int(tracks.size());
    for (int i = 0; i < count; ++i) {
        const int disc = discOf(tracks.at(i));
        // Outside the list the neighbour is an empty optional, which compares unequal to every
        // disc number. The first track therefore starts a group and the final track ends one
        // without a special case.
        const std::optional<int> previous = i > 0 ? std::optional<int>(discOf(tracks.at(i - 1))) : std::nullopt;
        const std::optional<int> next = i + 1 < count ? std::optional<int>(discOf(tracks.at(i + 1))) : std::nullopt;
        const bool startsDisc = previous != disc;
        if (multiDisc && startsDisc)
            rows.append(TrackListEntry{.disc = disc});
        // The index counts tracks, not rows, so headers do not shift it; trackRowAt() and
        // playFrom() use it directly on items().
        rows.append(TrackListEntry{.index = i,
                                   .isFirst = multiDisc ? startsDisc : i == 0,
                                   .isLast = multiDisc ? next != disc : i == count - 1});
    }
    return rows;
}

// ---- the track list model ----

void AlbumTrackListModel::reset(QList<TrackListEntry> entries, QList<QString> discLabels)
{
    // Both lists change between the begin and end calls, so a view that reloads on the reset finds
    // entries and labels that match row by row.
    beginResetModel();
    m_entries = std::move(entries);
    m_discLabels = std::move(discLabels);
    endResetModel();
}

int AlbumTrackListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent must report zero rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant AlbumTrackListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const TrackListEntry &entry = m_entries.at(index.row());
    switch (role) {
    case kindRole:
        return int(entry.disc ? Kind::disc : Kind::track);
    case discLabelRole:
        return index.row() < m_discLabels.size() ? m_discLabels.at(index.row()) : QString();
    case trackIndexRole:
        // QML gets a plain int; -1 marks a disc header, and trackRowAt() answers null for it.
        return entry.index.value_or(-1);
    case isFirstRole:
        return entry.isFirst;
    case isLastRole:
        return entry.isLast;
    case leadingRole:
        return index.row() == 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> AlbumTrackListModel::roleNames() const
{
    return {{kindRole, "kind"},       {discLabelRole, "discLabel"}, {trackIndexRole, "trackIndex"},
            {isFirstRole, "isFirst"}, {isLastRole, "isLast"},       {leadingRole, "leading"}};
}

// ---- the page ----

AlbumDetailScreenState::AlbumDetailScreenState(DetailPageEnvironment &environment, MusicDetailEnvironment &music,
                                               MediaItem album, QObject *parent)
    : MusicListDetailScreen(environment, music, std::move(album), parent), m_rows(this)
{
    // The base signal is fanned out to the notify signals of this class, so bindings on these
    // derived properties are evaluated again after each change of the page.
    connect(this, &BaseMediaListDetailScreen::changed, this, &AlbumDetailScreenState::artistChanged);
    connect(this, &BaseMediaListDetailScreen::changed, this, &AlbumDetailScreenState::metadataLineChanged);
    connect(this, &BaseMediaListDetailScreen::changed, this, &AlbumDetailScreenState::downloadProgressChanged);
    if (DownloadProviderActions *downloads = music.downloads()) {
        const LifeGuard::Token life = screenLife().token();
        // The listener ignores which key changed, so a change to another download also triggers a
        // rebuild. The token is tested before the member call because the callback captures a raw
        // pointer to the page.
        m_downloadChanges = std::make_unique<NotifierSubscription>(
                downloads->downloadChanges().listen([this, life](const QString &) {
                    if (life.alive())
                        markNeedsBuild();
                }));
    }
}

AlbumDetailScreenState::~AlbumDetailScreenState() = default;

QCoro::Task<QList<MediaItem>> AlbumDetailScreenState::fetchItems()
{
    // The local shared pointer lives in the coroutine frame and keeps the client alive while the
    // request is suspended.
    const std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
    co_return co_await client->fetchAlbumTracks(item().id());
}

// Row objects are tied to an index and a track of the old list, so none may survive it. They are
// forgotten before the model resets; otherwise a delegate created by the reset could be handed a
// row of the old list.
void AlbumDetailScreenState::itemsReplaced()
{
    // Deletion is deferred to the event loop because the replacement may have been set off from
    // within a row's own handler.
    for (TrackRowState *row : std::as_const(m_trackRows))
        row->deleteLater();
    m_trackRows.clear();
    rebuildRows();
}

void AlbumDetailScreenState::rebuildRows()
{
    QList<TrackListEntry> entries = rowModels();
    // The labels run parallel to the entries: a track row gets an empty string, so one row number
    // serves both lists.
    QList<QString> labels;
    for (const TrackListEntry &entry : std::as_const(entries))
        labels.append(entry.disc ? texts().music()->discNumber({.n = *entry.disc}) : QString());
    m_rows.reset(std::move(entries), std::move(labels));
}

QString AlbumDetailScreenState::artistText() const
{
    return item().albumArtistTitle().value_or(QString());
}

bool AlbumDetailScreenState::artistLinkActive() const
{
    const std::optional<QString> artistId = item().parentId();
    return !artistText().isEmpty() && artistId && !artistId->isEmpty();
}

QString AlbumDetailScreenState::metadataLine() const
{
    QStringList parts;
    if (const std::optional<int> year = item().year())
        parts << QString::number(*year);
    if (!items().isEmpty()) {
        parts << texts().music()->trackCount({.n = int(items().size())});
        // Tracks without a duration add nothing: lengths of 180000 ms and unknown give a total of
        // 180000 ms. When no track has a duration the total stays 0 and the length part is left
        // out.
        qint64 total = 0;
        for (const MediaItem &track : items())
            total += track.durationMs().value_or(0);
        if (total > 0)
            parts << formatDurationTextual(texts(), total, true);
    }
    return parts.join(QStringLiteral(" · "));
}

// Queueing is asked about first and wins over any stored progress. The result decides both how the
// action looks and what pressDownload() does.
AlbumDownloadState AlbumDetailScreenState::downloadState() const
{
    DownloadProviderActions *downloads = music().downloads();
    if (!downloads)
        return AlbumDownloadState::none;
    const QString key = item().globalKey();
    if (downloads->isQueueing(key))
        return AlbumDownloadState::queueing;
    const std::optional<DownloadProgress> progress = downloads->getProgress(key);
    if (!progress)
        return AlbumDownloadState::none;
    switch (progress->status) {
    case DownloadStatus::queued:
        return AlbumDownloadState::queued;
    case DownloadStatus::downloading:
        return AlbumDownloadState::downloading;
    case DownloadStatus::completed:
        return AlbumDownloadState::completed;
    case DownloadStatus::partial:
        return AlbumDownloadState::partial;
    // Any other status reads as none, so the action offers the download again.
    default:
        return AlbumDownloadState::none;
    }
}

double AlbumDetailScreenState::downloadProgress() const
{
    DownloadProviderActions *downloads = music().downloads();
    const std::optional<DownloadProgress> progress =
            downloads ? downloads->getProgress(item().globalKey()) : std::nullopt;
    // The provider counts in percent and the progress ring takes a fraction: 45 becomes 0.45. No
    // progress record gives 0.
    return progress ? progress->progress / 100.0 : 0.0;
}

std::optional<DetailAppBarAction> AlbumDetailScreenState::downloadAction() const
{
    const std::optional<QString> serverId = item().serverId();
    DownloadProviderActions *downloads = music().downloads();
    if (!serverId || serverId->isEmpty() || !downloads || !downloads->canQueueDownloads())
        return std::nullopt;
    // The state is read once, so the icon, tooltip and badge of one action agree with each other.
    const AlbumDownloadState state = downloadState();
    auto *texts = this->texts().downloads();
    QString tooltip;
    switch (state) {
    case AlbumDownloadState::queueing:
    case AlbumDownloadState::downloading:
        tooltip = texts->downloadingTooltip();
        break;
    case AlbumDownloadState::queued:
        tooltip = texts->queuedTooltip();
        break;
    case AlbumDownloadState::completed:
        tooltip = texts->deleteDownload();
        break;
    case AlbumDownloadState::partial:
        tooltip = texts->partialDownloadClickToComplete();
        break;
    case AlbumDownloadState::none:
        tooltip = texts->downloadNow();
        break;
    }
    // Building the action changes nothing, but running it later calls a non-const method, hence
    // the cast in this const getter.
    auto *self = const_cast<AlbumDetailScreenState *>(this);
    DetailAppBarAction action{
            .id = QString::fromLatin1(downloadActionId), .icon = downloadIcon(state), .label = tooltip, .run = [self] {
                runDetached(self->pressDownload(), QStringLiteral("Failed to queue album download"));
            }};
    // Drawn as the download badges: the spinner while queueing, the ring
    // with the download's progress while downloading.
    if (state == AlbumDownloadState::queueing)
        action.badge = FocusableAction::Badge::spinner;
    if (state == AlbumDownloadState::downloading) {
        action.badge = FocusableAction::Badge::progress;
        action.fraction = downloadProgress();
    }
    return action;
}

QList<DetailAppBarAction> AlbumDetailScreenState::getAppBarActions() const
{
    auto *self = const_cast<AlbumDetailScreenState *>(this);
    QList<DetailAppBarAction> extra;
    if (std::optional<DetailAppBarAction> download = downloadAction())
        extra.append(std::move(*download));
    // The menu action has no pointer position, so it passes a null point and asks for a centred
    // menu.
    extra.append({.id = QString::fromLatin1(moreActionId), .icon = TrackRowState::defaultTrailingIcon, .run = [self] {
                      self->openMenu(QPointF(), true);
                  }});
    return musicAppBarActions([self] { runDetached(self->playAll(false), QStringLiteral("Playing an album failed")); },
                              [self] { runDetached(self->playAll(true), QStringLiteral("Shuffling an album failed")); },
                              std::move(extra));
}

// Queues the loaded tracks in page order and leaves any shuffling to playTracks(). With nothing
// loaded it only shows the empty message, and only while the page is mounted.
QCoro::Task<void> AlbumDetailScreenState::playAll(bool shuffle)
{
    if (items().isEmpty()) {
        if (isMounted())
            environment().showInfoSnackBar(emptyMessage());
        co_return;
    }
    MusicPlayContext context{.label = item().displayTitle(), .kind = MusicPlayContextKind::album};
    PlayTracksOptions options;
    options.shuffle = shuffle;
    co_await playTracks(music().musicCaller(), std::move(context), items(), std::move(options));
}

QCoro::Task<void> AlbumDetailScreenState::playFrom(int index)
{
    // The index comes from a row's tap handler or another caller and may no longer fit the current
    // list, so it is checked before use.
    if (index < 0 || index >= items().size())
        co_return;
    MusicPlayContext context{.label = item().displayTitle(), .kind = MusicPlayContextKind::album};
    PlayTracksOptions options;
    // The whole album is still queued; the start track only sets where playback begins, so earlier
    // tracks stay in the queue.
    options.startTrack = items().at(index);
    co_await playTracks(music().musicCaller(), std::move(context), items(), std::move(options));
}

// What a press does depends on the state: completed asks and then deletes, work in progress
// ignores the press, and none or partial asks for background permission and then queues. The state
// is read before the first suspension and not read again.
QCoro::Task<void> AlbumDetailScreenState::pressDownload()
{
    DownloadProviderActions *downloads = music().downloads();
    if (!downloads)
        co_return;
    const AlbumDownloadState state = downloadState();
    if (state == AlbumDownloadState::queueing || state == AlbumDownloadState::queued
        || state == AlbumDownloadState::downloading)
        co_return;
    // Taken before the first await, since the page can be destroyed while a dialog or a request is
    // pending.
    const LifeGuard::Token life = screenLife().token();
    auto *strings = texts().downloads();
    const QString key = item().globalKey();
    if (state == AlbumDownloadState::completed) {
        DeleteConfirmationRequest request{.title = strings->deleteDownload(),
                                          .message = strings->deleteConfirm({.title = item().displayTitle()}),
                                          .confirmText = texts().common()->delete_()};
        const bool confirmed = co_await environment().confirmDeletion(std::move(request));
        // The token must be tested first: isMounted() is a member call and may not run on a
        // destroyed page. The short-circuit keeps that order, here and in the checks below.
        if (!life.alive() || !confirmed || !isMounted())
            co_return;
        co_await downloads->deleteDownload(key);
        if (life.alive() && isMounted())
            environment().showSuccessSnackBar(strings->downloadDeleted());
        co_return;
    }
    const bool allowed = co_await music().confirmBackgroundDownload();
    if (!life.alive() || !allowed || !isMounted())
        co_return;
    // The outcome is stored rather than handled in the catch block, so one life check covers
    // success and failure before the page is used. The client lookup sits inside the try as well,
    // so its exception is reported like a failed queue request.
    std::optional<int> queued;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
        const MediaItem album = item();
        const DownloadVersionConfig version{};
        const DownloadQueueOptions options{};
        queued = co_await downloads->queueDownload(album, client, version, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life.alive())
        co_return;
    if (failure) {
        try {
            // Rethrowing recovers the exception's type: a cellular block gets its own message and
            // no log entry, while everything else is logged even if the page is no longer mounted.
            std::rethrow_exception(failure);
        } catch (const CellularDownloadBlockedException &) {
            if (isMounted())
                environment().showErrorSnackBar(texts().settings()->cellularDownloadBlocked());
        } catch (...) {
            appLogger(lcMusic()).error(QStringLiteral("Failed to queue album download"), errorText(failure));
            if (isMounted())
                environment().showErrorSnackBar(
                        texts().messages()->errorLoading({.error = displaySafeErrorText(failure)}));
        }
        co_return;
    }
    if (!isMounted())
        co_return;
    // A value is present here, because every failure has already returned. A count of 0 or 1 gives
    // the general message; from 2 on the message names the count.
    environment().showSuccessSnackBar(*queued < 2 ? strings->downloadQueued()
                                                  : strings->tracksQueued({.count = *queued}));
}

// Fetches the track again and swaps it into the list. A missing server id, a missing client, a
// failed fetch or an empty answer leaves the old data in place without a message.
QCoro::Task<void> AlbumDetailScreenState::refreshTrack(MediaItem track)
{
    const std::optional<QString> serverId = track.serverId();
    if (!serverId || serverId->isEmpty())
        co_return;
    const std::shared_ptr<MediaServerClient> client = clients().tryGetMediaClientForServer(serverId);
    if (!client)
        co_return;
    const LifeGuard::Token life = screenLife().token();
    std::optional<MediaItem> fresh;
    try {
        fresh = co_await client->fetchItem(track.id());
    } catch (...) {
        co_return;
    }
    // The lookup uses the key of the track that was passed in, so the entry is found by its old
    // identity and not by that of the fetched item.
    if (fresh && life.alive() && isMounted())
        updateItemInLists(track.globalKey(), *fresh);
}

void AlbumDetailScreenState::updateItemInLists(const QString &globalKey, const MediaItem &fresh)
{
    QList<MediaItem> tracks = items();
    bool replaced = false;
    // The loop does not stop at the first match, so a track listed twice is updated in both
    // places.
    for (MediaItem &track : tracks) {
        if (track.globalKey() == globalKey) {
            track = fresh;
            replaced = true;
        }
    }
    if (!replaced)
        return;
    setItems(std::move(tracks));
    // Row objects hold their own item, so those already built must be given the new one in
    // addition to the list.
    for (auto it = m_trackRows.cbegin(); it != m_trackRows.cend(); ++it) {
        if (it.value()->item().globalKey() == globalKey)
            it.value()->setItem(fresh);
    }
    markNeedsBuild();
}

TrackRowState *AlbumDetailScreenState::trackRowAt(int index)
{
    if (index < 0 || index >= items().size())
        return nullptr;
    const MediaItem &track = items().at(index);
    // The index is part of the key because the hooks below capture it, and because the same track
    // at two positions needs two rows. Track 42 at index 3 is stored as "3#42".
    const QString key = QString::number(index) + QLatin1Char('#') + track.id();
    if (TrackRowState *row = m_trackRows.value(key))
        return row;
    // Model rows include headers, so the entry is found by its track index and not by its
    // position. It supplies the ends of the group.
    TrackListEntry entry;
    for (const TrackListEntry &row : m_rows.entries()) {
        if (row.index == index)
            entry = row;
    }
    const TrackRowState::Options options{.isFirst = entry.isFirst,
                                         .isLast = entry.isLast,
                                         .showTrackNumber = true,
                                         .showDownloadStatus = true,
                                         .enableContextMenu = true};
    TrackRowState::Hooks hooks;
    hooks.onTap = [this, index] { runDetached(playFrom(index), QStringLiteral("Playing an album track failed")); };
    hooks.onItemChanged = [this](const MediaItem &changed) {
        runDetached(refreshTrack(changed), QStringLiteral("Refreshing a track failed"));
    };
    // Only the first track leads up to the app bar.
    if (index == 0)
        hooks.onNavigateUp = [this] { navigateToAppBar(); };
    hooks.onBack = [this] { handleBackFromContent(); };
    hooks.onFocusChange = [this, index](bool focused) { trackGridItemFocus(index, focused); };
    // The item is looked up when the button is pressed, not when the row is built, so the menu
    // gets the current data; the bound is checked again because the list may have become shorter.
    hooks.onTrailingPressed = [this, index] {
        if (index < items().size())
            openTrackMenu(items().at(index), std::nullopt);
    };
    hooks.openContextMenu = [this](const MediaItem &track, std::optional<QPointF> at) { openTrackMenu(track, at); };
    auto *row = new TrackRowState(track, music().musicCaller().service, options, std::move(hooks), this);
    // Explicit C++ ownership keeps the QML engine's garbage collector from deleting a row that
    // m_trackRows still points to.
    QQmlEngine::setObjectOwnership(row, QQmlEngine::CppOwnership);
    m_trackRows.insert(key, row);
    return row;
}

void AlbumDetailScreenState::openArtist()
{
    if (!artistLinkActive())
        return;
    std::shared_ptr<MediaServerClient> client;
    try {
        // The lookup can throw, and this method is called straight from QML, so the exception is
        // logged and ends here.
        client = getMediaClientForMediaItem();
    } catch (...) {
        appLogger(lcMusic()).warning(QStringLiteral("No client for the album's artist"),
                                     errorText(std::current_exception()));
        return;
    }
    // The id can be dereferenced because artistLinkActive() returned true only for a present,
    // non-empty one.
    runDetached(openArtistById(music().musicCaller(), client, *item().parentId()),
                QStringLiteral("Opening the album's artist failed"));
}

void AlbumDetailScreenState::openMenu(QPointF globalPoint, bool centred)
{
    MediaContextMenuRequest request{.item = item()};
    // When centred, a real point is passed only as the key anchor and the menu position stays
    // empty; a null point sets neither. When not centred, the point itself is the position.
    if (centred && !globalPoint.isNull())
        request.keyAnchor = globalPoint;
    const std::optional<QPointF> at = centred ? std::nullopt : std::optional<QPointF>(globalPoint);
    runDetached(environment().cards().showMediaContextMenu(std::move(request), at),
                QStringLiteral("The album menu failed"));
}

void AlbumDetailScreenState::openTrackMenu(const MediaItem &track, std::optional<QPointF> at)
{
    const LifeGuard::Token life = screenLife().token();
    MediaContextMenuRequest request{.item = track};
    // The menu may report a change after the page has gone, so the handler tests the token before
    // it starts a refresh.
    request.onRefresh = [this, life](const MediaItem &changed) {
        if (life.alive())
            runDetached(refreshTrack(changed), QStringLiteral("Refreshing a track failed"));
    };
    runDetached(environment().cards().showMediaContextMenu(std::move(request), at),
                QStringLiteral("The track menu failed"));
}

} // namespace zorvan
