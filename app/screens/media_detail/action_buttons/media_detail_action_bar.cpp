/*
 * Works out which buttons a media detail page offers and starts the work behind a press.
 * fullActions lists what the item and the connection allow, actionRows trims or regroups that list
 * for mobile, TV or desktop, and refresh reshapes the rows into the model QML reads. A press
 * returns as an id to pressAction, which mostly starts a coroutine detached on the screen. Such a
 * coroutine can outlast the bar, so before it touches members after a suspension it checks a life
 * token, then whether the screen is mounted. The model holds a snapshot: a change of state shows
 * only after refresh runs.
 */
#include "app/screens/media_detail/action_buttons/media_detail_action_bar.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/media/items/episode_collection.h"
#include "app/media/items/server_id.h"
#include "app/screens/media_detail/media_detail_log.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/utils/text/optional_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QVariantMap>

#include <cmath>

// The action bar of the detail page: which actions exist, what the play
// button reads, how the desktop row drops actions when it is narrow, and
// what each press does.

namespace zorvan {

namespace {

constexpr int kPlayIcon = 0xE037;
constexpr int kResumeIcon = 0xF7D0;
constexpr int kChevronDownIcon = 0xE313;
constexpr int kTrailerIcon = 0xE8DA;
constexpr int kShuffleIcon = 0xE043;
constexpr int kMarkUnwatchedIcon = 0xE9D3;
constexpr int kMarkWatchedIcon = 0xE668;
constexpr int kBookmarkAddIcon = 0xE598;
constexpr int kBookmarkAddedIcon = 0xE599;
constexpr int kMoreIcon = 0xE5D4;
constexpr int kReplayIcon = 0xE042;
constexpr int kStarIcon = 0xF09A;
constexpr int kHeartIcon = 0xE87E;

// Desktop metrics.
constexpr double kButtonSize = 48;
// estimatedRowWidth counts the version button at this width instead of kButtonSize, so the two
// must match what the row draws or actions are dropped too early or too late.
constexpr double kVersionButtonWidth = 36;
constexpr double kRowGap = 12;
constexpr double kVersionGap = 2;
constexpr double kPlayTextSize = 16;

// These ids travel from DetailAction through the model's key to pressAction, and keepOnly and the
// mobile rows select by them too. They must stay distinct, since the model is keyed on them.
const QString kPlay = QStringLiteral("detail_play");
const QString kPlayVersion = QStringLiteral("detail_play_version");
const QString kTrailer = QStringLiteral("detail_trailer");
const QString kShuffle = QStringLiteral("detail_shuffle");
const QString kDownload = QStringLiteral("detail_download");
const QString kWatched = QStringLiteral("detail_watched");
const QString kWatchlist = QStringLiteral("detail_watchlist");
const QString kMore = QStringLiteral("detail_more");
const QString kRestart = QStringLiteral("detail_restart");
const QString kRate = QStringLiteral("detail_rate");

// The result follows the order of `actions`, not of `ids`, so narrowing a row never reorders it.
// An id with no matching action is simply absent from the result.
QList<DetailAction> keepOnly(const QList<DetailAction> &actions, const QStringList &ids)
{
    QList<DetailAction> kept;
    for (const DetailAction &action : actions) {
        if (ids.contains(action.id))
            kept << action;
    }
    return kept;
}

// Takes the list's own order as given. The empty check is needed because first() must not be
// called on an empty QList.
std::optional<MediaItem> firstDownloadedEpisode(const QList<MediaItem> &downloaded)
{
    if (downloaded.isEmpty())
        return std::nullopt;
    return downloaded.first();
}

} // namespace

// The bar keeps a reference to the screen, which therefore has to outlive it. The model is a
// QObject child and is deleted with the bar. The role names here must match the map keys that
// refresh writes.
MediaDetailActionBar::MediaDetailActionBar(MediaDetailScreenState &screen)
    : m_screen(screen),
      m_actionModel(new KeyedListModel(QStringLiteral("key"),
                                       {QStringLiteral("glyph"), QStringLiteral("look"), QStringLiteral("tooltip"),
                                        QStringLiteral("gapBefore"), QStringLiteral("enabled")},
                                       this))
{}

int MediaDetailActionBar::playButtonIcon() const
{
    return playButtonIconFor(m_screen.fresh(m_screen.metadata()));
}

// Only shows get a label; for other items the empty string tells the callers to leave it out. An
// on-deck episode with parent index 2 and index 5 gives season "2", episode "5", and a missing
// index reads as 0.
QString MediaDetailActionBar::playButtonLabel(const MediaItem &item) const
{
    const std::optional<MediaItem> onDeck = m_screen.item()->onDeckEpisode();
    if (!item.isShow())
        return QString();
    const i18n::Translations &texts = m_screen.environment().texts();
    if (onDeck) {
        return texts.discover()->playEpisode({.season = QString::number(onDeck->parentIndex().value_or(0)),
                                              .episode = QString::number(onDeck->index().value_or(0))});
    }
    // With nothing on deck the label names the season that playFirstEpisode would choose, as both
    // use defaultPlaybackSeason. Season 1 stands in while no seasons are loaded or the chosen one
    // has no index.
    const std::optional<MediaItem> season = defaultPlaybackSeason(m_screen.episodeList()->seasons());
    const int number = season && season->index() ? *season->index() : 1;
    return texts.discover()->playEpisode({.season = QString::number(number), .episode = QStringLiteral("1")});
}

// A show has its progress judged by its on-deck episode, never by the show's own offset. An offset
// of 1 ms is enough for the resume icon; a missing offset counts as 0 and gives the play icon.
// Other methods compare this result with kResumeIcon to decide whether playback resumes, so the
// icon is also the resume test.
int MediaDetailActionBar::playButtonIconFor(const MediaItem &item) const
{
    const std::optional<MediaItem> onDeck = m_screen.item()->onDeckEpisode();
    if (item.isShow()) {
        if (!onDeck)
            return kPlayIcon;
        return m_screen.fresh(*onDeck).viewOffsetMs().value_or(0) >= 1 ? kResumeIcon : kPlayIcon;
    }
    return item.viewOffsetMs().value_or(0) >= 1 ? kResumeIcon : kPlayIcon;
}

QString MediaDetailActionBar::playButtonText() const
{
    const std::optional<MediaItem> onDeck = m_screen.item()->onDeckEpisode();
    const MediaItem item = m_screen.fresh(m_screen.metadata());
    const QString label = playButtonLabel(item);
    const i18n::Translations &texts = m_screen.environment().texts();
    const QString verb = playButtonIconFor(item) == kResumeIcon ? texts.common()->resume() : texts.common()->play();
    // Mobile always shows at least the verb and may add the time left: a duration of 3,600,000 ms
    // with an offset of 1,200,000 leaves 2,400,000 ms to format. An offset at or past the end
    // leaves nothing positive, so the suffix is dropped. Elsewhere an item without a label yields
    // an empty string and the button shows its icon alone.
    if (m_screen.environment().isMobile()) {
        QString text = label.isEmpty() ? verb : verb + QLatin1Char(' ') + label;
        const MediaItem progressItem = item.isShow() && onDeck ? m_screen.fresh(*onDeck) : item;
        if (playProgressFraction(item)) {
            const qint64 remaining = progressItem.durationMs().value_or(0) - progressItem.viewOffsetMs().value_or(0);
            if (remaining > 0)
                text += QStringLiteral(" \u2022 ")
                        + texts.discover()->durationLeft({.duration = formatDurationTextual(texts, remaining)});
        }
        return text;
    }
    return label.isEmpty() ? QString() : verb + QLatin1Char(' ') + label;
}

// The label test uses `item`, but the measured text comes from playButtonText, which reads the
// screen's own item. The two agree when the caller passes the screen's current item, as actionRows
// does. A text 80 wide gives 140, and a very short one still gives the minimum of 64.
double MediaDetailActionBar::playButtonWidthEstimate(const MediaItem &item) const
{
    if (playButtonLabel(item).isEmpty())
        return 64;
    QFont font;
    font.setPixelSize(int(kPlayTextSize));
    font.setWeight(QFont::Bold);
    const double width = QFontMetricsF(font).horizontalAdvance(playButtonText());
    // Padding 16 on each side, the 20 icon and the 8 gap.
    return std::max(64.0, 60 + width);
}

// Order matters here: estimatedRowWidth takes the first entry to be the play button, and
// mobileActionRow relies on the watchlist and more actions coming after watched.
QList<DetailAction> MediaDetailActionBar::fullActions(const MediaItem &item) const
{
    const i18n::Translations &texts = m_screen.environment().texts();
    const bool online = !m_screen.isOffline();
    QList<DetailAction> actions;
    actions << DetailAction{.id = kPlay, .icon = playButtonIconFor(item)};
    const std::optional<ServerId> server = ServerId::tryParse(item.serverId());
    // Choosing a version needs at least two of them and a server that can be reached now. An id
    // that tryParse rejects hides the button just as an offline server does.
    if (online && (item.isMovie() || item.isEpisode()) && item.mediaVersions() && item.mediaVersions()->size() >= 2
        && server && m_screen.environment().isServerOnline(server->value())) {
        actions << DetailAction{.id = kPlayVersion,
                                .icon = kChevronDownIcon,
                                .tooltip = texts.mediaMenu()->playVersion(),
                                .gapBefore = kVersionGap};
    }
    if (m_screen.item()->primaryTrailer())
        actions << DetailAction{.id = kTrailer, .icon = kTrailerIcon, .tooltip = texts.tooltips()->playTrailer()};
    // Shuffle stays in the row while offline; handleShufflePlayWithQueue then answers the press
    // with a message.
    if (item.isShow() || item.isSeason())
        actions << DetailAction{.id = kShuffle, .icon = kShuffleIcon, .tooltip = texts.tooltips()->shufflePlay()};
    const DownloadProviderActions *downloads = m_screen.environment().downloads();
    // downloads() may be null, so it is tested before use. When downloading is possible at all,
    // the button stays visible and a look that is not pressable only disables it.
    if (online && !m_screen.environment().isAppleTv() && downloads && downloads->canQueueDownloads()) {
        const DownloadButtonLook look = m_screen.downloadAction()->downloadButtonLook(item);
        actions << DetailAction{.id = kDownload, .icon = look.icon, .tooltip = look.tooltip, .enabled = look.pressable};
    }
    const bool watched = item.isWatched();
    actions << DetailAction{.id = kWatched,
                            .icon = watched ? kMarkUnwatchedIcon : kMarkWatchedIcon,
                            .tooltip =
                                    watched ? texts.tooltips()->markAsUnwatched() : texts.tooltips()->markAsWatched()};
    const MediaDetailWatchlist *watchlist = m_screen.watchlist();
    if (online && watchlist && watchlist->hasCandidates() && (item.isMovie() || item.isShow())) {
        // While the summary is unknown the button shows the "add" icon but is disabled, so it
        // cannot be pressed before the real state is known.
        const MediaDetailWatchlist::Summary summary = watchlist->summaryFor(item.kind());
        const bool on = summary == MediaDetailWatchlist::Summary::on;
        actions << DetailAction{.id = kWatchlist,
                                .icon = on ? kBookmarkAddedIcon : kBookmarkAddIcon,
                                .tooltip =
                                        on ? texts.explore()->removeFromWatchlist() : texts.explore()->addToWatchlist(),
                                .enabled = summary != MediaDetailWatchlist::Summary::unknown};
    }
    if (online)
        actions << DetailAction{.id = kMore, .icon = kMoreIcon};
    return actions;
}

// Has a value only when the play button resumes and both offset and duration are known. 900,000 of
// 3,600,000 ms gives 0.25.
std::optional<double> MediaDetailActionBar::playProgressFraction(const MediaItem &item) const
{
    const std::optional<MediaItem> onDeck = m_screen.item()->onDeckEpisode();
    if (playButtonIconFor(item) != kResumeIcon)
        return std::nullopt;
    const std::optional<MediaItem> progressItem =
            item.isShow() ? (onDeck ? std::optional(m_screen.fresh(*onDeck)) : std::nullopt) : std::optional(item);
    // Refusing durations below 1 prevents a division by zero. The clamp further down holds an
    // offset beyond the duration at 1.0.
    if (!progressItem || !progressItem->viewOffsetMs() || !progressItem->durationMs()
        || *progressItem->durationMs() < 1)
        return std::nullopt;
    return std::clamp(double(*progressItem->viewOffsetMs()) / double(*progressItem->durationMs()), 0.0, 1.0);
}

QList<DetailAction> MediaDetailActionBar::mobilePlayRow(const MediaItem &item) const
{
    QList<DetailAction> row = keepOnly(fullActions(item), {kPlay, kPlayVersion});
    // Restart is tied to a known fraction, not to the resume icon alone: an item with an offset
    // but no duration resumes without offering it.
    if (playProgressFraction(item)) {
        row << DetailAction{.id = kRestart,
                            .icon = kReplayIcon,
                            .tooltip = m_screen.environment().texts().mediaMenu()->playFromBeginning(),
                            .gapBefore = 10};
    }
    return row;
}

QList<DetailAction> MediaDetailActionBar::mobileActionRow(const MediaItem &item) const
{
    QList<DetailAction> row;
    // Both the watchlist and the more action can trigger the insertion, so this flag stops a
    // second rate button. Online, fullActions always ends with more, so the button is placed even
    // when there is no watchlist action.
    bool rateAdded = false;
    for (const DetailAction &action : fullActions(item)) {
        if (action.id == kPlay || action.id == kPlayVersion)
            continue;
        // The rate button goes after watched, before the watchlist and more.
        if ((action.id == kWatchlist || action.id == kMore) && !rateAdded && !m_screen.isOffline()) {
            rateAdded = true;
            const std::shared_ptr<MediaServerClient> client = m_screen.getServerBoundMediaClient();
            // With no client to ask, the star is used; the heart appears only when a client
            // reports that it has no rating support.
            const bool stars = !client || client->capabilities().supportsRating;
            row << DetailAction{.id = kRate,
                                .icon = stars ? kStarIcon : kHeartIcon,
                                .tooltip = m_screen.environment().texts().mediaMenu()->rate()};
        }
        row << action;
    }
    return row;
}

// The first action counts as `playEstimate`, whatever its id. With an estimate of 140 followed by
// version, watched and more, the sum is 140 + (2 + 36) + (12 + 48) + (12 + 48) = 298.
double MediaDetailActionBar::estimatedRowWidth(const QList<DetailAction> &actions, double playEstimate) const
{
    if (actions.isEmpty())
        return 0;
    double width = playEstimate;
    for (qsizetype i = 1; i < actions.size(); ++i) {
        const DetailAction &action = actions.at(i);
        width += action.gapBefore.value_or(kRowGap);
        width += action.id == kPlayVersion ? kVersionButtonWidth : kButtonSize;
    }
    return width;
}

// Tries ever smaller sets and returns the first that fits. Take a play estimate of 140 and a show
// with trailer, shuffle, download, watched, watchlist and more: the full row needs 500, the set
// with download 320, the one with watched 260. A width of 300 therefore gets play, watched and
// more. The last set is returned without a check, so a very narrow row can still overflow.
QList<DetailAction> MediaDetailActionBar::actionsForWidth(const MediaItem &item, double width) const
{
    const QList<DetailAction> full = fullActions(item);
    const double play = playButtonWidthEstimate(item);
    // The width starts out infinite, so the full row is shown until a real width is set. isfinite
    // also sends NaN this way.
    if (!std::isfinite(width) || estimatedRowWidth(full, play) <= width)
        return full;
    // Offline has its own ladder because fullActions then leaves out download and more, which the
    // online sets are built around.
    if (m_screen.isOffline()) {
        const QList<DetailAction> pair = keepOnly(full, {kPlay, kWatched});
        if (estimatedRowWidth(pair, play) <= width)
            return pair;
        return keepOnly(full, {kPlay});
    }
    const QList<DetailAction> withDownload = keepOnly(full, {kPlay, kPlayVersion, kDownload, kWatched, kMore});
    if (estimatedRowWidth(withDownload, play) <= width)
        return withDownload;
    const QList<DetailAction> withWatched = keepOnly(full, {kPlay, kPlayVersion, kWatched, kMore});
    if (estimatedRowWidth(withWatched, play) <= width)
        return withWatched;
    return keepOnly(full, {kPlay, kPlayVersion, kMore});
}

void MediaDetailActionBar::setActionBarWidth(double width)
{
    // Stops a layout that reports the same width again from rebuilding the model each time.
    if (width == m_actionBarWidth)
        return;
    m_actionBarWidth = width;
    // Listeners to widthChanged already read the new width, but the model still holds the old rows
    // until refresh below.
    Q_EMIT widthChanged();
    refresh();
}

void MediaDetailActionBar::refresh()
{
    QVariantList rows = actionRows();
    for (QVariant &row : rows) {
        // toMap returns a copy, so the edited entry has to be stored back into `row` at the end of
        // the loop or the model would get the old keys.
        QVariantMap entry = row.toMap();
        const QString id = entry.take(QStringLiteral("id")).toString();
        const ButtonLook look = id == kPlay ? ButtonLook::play
                : id == kDownload           ? ButtonLook::download
                                            : ButtonLook::plain;
        entry.insert(QStringLiteral("key"), id);
        entry.insert(QStringLiteral("look"), int(look));
        // Beside a button's own icon property.
        entry.insert(QStringLiteral("glyph"), entry.take(QStringLiteral("icon")));
        row = entry;
    }
    m_actionModel->setItems(rows);
    Q_EMIT changed();
    // Runs after the model is set and has the label and icon signals sent if their values differ.
    // Both values are computed from the screen's state, not from the rows.
    m_sections.notify();
}

// The callback may run long after the bar is gone, so it captures guarded pointers and not `this`.
// It does nothing once either object is deleted or the screen is unmounted.
std::function<void()> MediaDetailActionBar::reloadAfterPlayback() const
{
    QPointer<MediaDetailItem> item(m_screen.item());
    QPointer<MediaDetailScreenState> screen(&m_screen);
    return [item, screen] {
        if (item && screen && screen->isMounted())
            screen->startDetached(item->loadFullMetadata(), "Detail load failed");
    };
}

QVariantList MediaDetailActionBar::actionRows() const
{
    const MediaItem item = m_screen.fresh(m_screen.metadata());
    QList<DetailAction> actions;
    // Joining the two mobile rows gives no duplicate keys, because mobileActionRow skips play and
    // version. TV ignores the width and shows the full list.
    if (m_screen.environment().isMobile())
        actions = mobilePlayRow(item) + mobileActionRow(item);
    else if (m_screen.environment().isTv())
        actions = fullActions(item);
    else
        actions = actionsForWidth(item, m_actionBarWidth);
    QVariantList rows;
    for (const DetailAction &action : actions) {
        rows << QVariantMap{{QStringLiteral("id"), action.id},
                            {QStringLiteral("icon"), action.icon},
                            {QStringLiteral("tooltip"), action.tooltip},
                            {QStringLiteral("gapBefore"), action.gapBefore.value_or(kRowGap)},
                            {QStringLiteral("enabled"), action.enabled}};
    }
    return rows;
}

void MediaDetailActionBar::pressAction(const QString &id, const QVariant &buttonCentre)
{
    // The handlers that take `item` work on this snapshot, so a later change on the screen does
    // not alter an action already under way.
    const MediaItem item = m_screen.fresh(m_screen.metadata());
    if (id == kPlay) {
        m_screen.startDetached(onPlayPressed(), "Play failed");
    } else if (id == kPlayVersion) {
        m_screen.startDetached(onPlayVersionPressed(), "Play version failed");
    } else if (id == kTrailer) {
        // The trailer is looked up again at the press, since the button may have been built from
        // earlier state.
        if (const std::optional<MediaItem> trailer = m_screen.item()->primaryTrailer())
            m_screen.environment().playTrailer(*trailer);
    } else if (id == kShuffle) {
        m_screen.startDetached(handleShufflePlayWithQueue(item), "Shuffle failed");
    } else if (id == kDownload) {
        m_screen.startDetached(m_screen.downloadAction()->handleDownloadButtonPressed(item), "Download action failed");
    } else if (id == kWatched) {
        m_screen.startDetached(handleWatchedTogglePressed(item), "Watched toggle failed");
    } else if (id == kWatchlist) {
        // An omitted centre arrives as a null QVariant and becomes nullopt, rather than being read
        // as the point (0, 0).
        const std::optional<QPointF> at = buttonCentre.canConvert<QPointF>() && !buttonCentre.isNull()
                ? std::optional<QPointF>(buttonCentre.toPointF())
                : std::nullopt;
        m_screen.startDetached(m_screen.watchlist()->handleWatchlistTogglePressed(item, at), "Watchlist toggle failed");
    } else if (id == kRestart) {
        m_screen.startDetached(onRestartPressed(), "Restart failed");
    } else if (id == kMore) {
        const LifeGuard::Token self = m_life.token();
        // The menu can report back after the bar has been destroyed. The token must be tested
        // first, because m_screen is reached through `this`.
        std::function<void(const MediaItem &)> onRefresh = [this, self](const MediaItem &updated) {
            if (self.alive() && m_screen.isMounted())
                m_screen.startDetached(m_screen.item()->refreshItemInPlace(updated), "Item refresh failed");
        };
        const std::optional<QPointF> at = buttonCentre.canConvert<QPointF>() && !buttonCentre.isNull()
                ? std::optional<QPointF>(buttonCentre.toPointF())
                : std::nullopt;
        m_screen.startDetached(m_screen.environment().showMoreActions(item, std::move(onRefresh), at),
                               "More actions failed");
    }
}

// Picks what to start: a show plays its on-deck episode, a season its first loaded episode, and
// anything else itself. A show with nothing on deck or a season with no episodes loaded goes
// through playFirstEpisode, which loads what is missing.
QCoro::Task<void> MediaDetailActionBar::onPlayPressed()
{
    const MediaItem item = m_screen.metadata();
    const std::optional<MediaItem> onDeck = m_screen.item()->onDeckEpisode();
    std::function<void()> refresh = reloadAfterPlayback();
    if (item.isShow()) {
        if (!onDeck) {
            co_await m_life.guard(playFirstEpisode());
            co_return;
        }
        appLogger(lcMediaDetail()).debug(QStringLiteral("Playing on deck episode: ") + onDeck->displayTitle());
        co_await m_life.guard(
                m_screen.environment().playWithRefresh(*onDeck, m_screen.isOffline(), std::move(refresh), true));
        co_return;
    }
    if (item.isSeason()) {
        if (m_screen.episodeList()->episodes().isEmpty()) {
            co_await m_life.guard(playFirstEpisode());
            co_return;
        }
        co_await m_life.guard(m_screen.environment().playWithRefresh(m_screen.episodeList()->episodes().first(),
                                                                     m_screen.isOffline(), std::move(refresh), true));
        co_return;
    }
    appLogger(lcMediaDetail()).debug(QStringLiteral("Playing: ") + item.displayTitle());
    co_await m_screen.environment().playWithRefresh(item, m_screen.isOffline(), std::move(refresh), true);
}

// Loads seasons if needed, chooses one, finds its first episode and plays that. Each await is a
// point where the bar or screen may go away, hence the repeated checks, and every way out has to
// close the loading dialog.
QCoro::Task<void> MediaDetailActionBar::playFirstEpisode()
{
    const LifeGuard::Token self = m_life.token();
    // Offline no dialog is opened and `dismiss` stays empty, which makes closeDialog a no-op.
    std::function<void()> dismiss =
            m_screen.isOffline() ? std::function<void()>() : m_screen.environment().showLoadingDialog();
    // exchange empties `dismiss` before calling it, so the dialog is closed at most once even if
    // an exception after a normal close leads to a second call.
    const auto closeDialog = [&dismiss] {
        if (auto close = std::exchange(dismiss, {}))
            close();
    };
    try {
        MediaDetailEpisodes &episodes = *m_screen.episodeList();
        // A load already running is not started again; awaitSeasonsLoad below waits for it
        // instead.
        if (episodes.seasons().isEmpty() && !episodes.isLoadingSeasons()) {
            if (m_screen.isOffline())
                co_await episodes.paging()->loadSeasonsFromDownloads();
            else
                co_await episodes.paging()->loadSeasons();
        }
        // `episodes` refers to a part of the screen, so it must not be touched after the load if
        // the bar has died. The wait is then skipped and the next check leaves.
        if (self.alive())
            co_await episodes.paging()->awaitSeasonsLoad(10'000);
        if (!self.alive() || !m_screen.isMounted()) {
            closeDialog();
            co_return;
        }
        // This check also protects the season choice below: value_or evaluates its argument even
        // when a default season exists, so first() is always called there.
        if (m_screen.episodeList()->seasons().isEmpty()) {
            m_screen.environment().showSnackBar(m_screen.environment().texts().messages()->noSeasonsFound(),
                                                SnackBarType::error);
            closeDialog();
            co_return;
        }
        const MediaItem season = defaultPlaybackSeason(episodes.seasons()).value_or(episodes.seasons().first());
        const MediaItem item = m_screen.metadata();
        std::optional<MediaItem> episode;
        if (m_screen.isOffline()) {
            episode = firstDownloadedEpisode(
                    co_await episodes.paging()->downloadedEpisodesForSeason(item.id(), season.index()));
        } else {
            const std::shared_ptr<MediaServerClient> client = m_screen.getServerBoundMediaClient();
            if (!client) {
                closeDialog();
                co_return;
            }
            episode = co_await fetchFirstEpisodeForSeason(*client, season.id(),
                                                          episodes.paging()->seriesIdForSeason(season));
        }
        if (!self.alive() || !m_screen.isMounted()) {
            closeDialog();
            co_return;
        }
        if (!episode) {
            m_screen.environment().showSnackBar(m_screen.environment().texts().messages()->noEpisodesFound(),
                                                SnackBarType::error);
            closeDialog();
            co_return;
        }
        // The dialog has to go before playback is awaited, otherwise it would stay up until
        // playWithRefresh finishes.
        closeDialog();
        // Library fields prefer the episode's own values, while server fields prefer those of the
        // page's item. The other side fills in where the preferred one is empty.
        const MediaItem copy =
                episode->copyWith({.libraryId = firstNonEmpty(episode->libraryId(), item.libraryId()),
                                   .libraryTitle = firstNonEmpty(episode->libraryTitle(), item.libraryTitle()),
                                   .serverId = firstNonEmpty(item.serverId(), episode->serverId()),
                                   .serverName = firstNonEmpty(item.serverName(), episode->serverName())});
        appLogger(lcMediaDetail()).debug(QStringLiteral("Playing first episode: ") + copy.displayTitle());
        std::function<void()> refresh = reloadAfterPlayback();
        co_await m_screen.environment().playWithRefresh(copy, m_screen.isOffline(), std::move(refresh), true);
    } catch (...) {
        if (self.alive() && m_screen.isMounted())
            m_screen.environment().showSnackBar(m_screen.environment().texts().messages()->errorLoading(
                                                        {.error = errorText(std::current_exception())}),
                                                SnackBarType::error);
        closeDialog();
    }
}

QCoro::Task<void> MediaDetailActionBar::onPlayVersionPressed()
{
    const LifeGuard::Token self = m_life.token();
    const bool played = co_await m_screen.environment().promptAndPlayVersion(m_screen.fresh(m_screen.metadata()));
    // A prompt that ends without playback changes nothing, so the item is reloaded only after a
    // version was played.
    if (played && self.alive() && m_screen.isMounted())
        m_screen.startDetached(m_screen.item()->loadFullMetadata(), "Detail load failed");
}

QCoro::Task<void> MediaDetailActionBar::onRestartPressed()
{
    const std::optional<MediaItem> onDeck = m_screen.item()->onDeckEpisode();
    const MediaItem item = m_screen.metadata();
    // For a show, progress belongs to the on-deck episode; with none there is nothing to restart
    // and the press ends quietly.
    std::optional<MediaItem> progressItem = item.isShow() ? onDeck : std::optional<MediaItem>(item);
    if (!progressItem)
        co_return;
    std::function<void()> refresh = reloadAfterPlayback();
    // Only this copy has its offset set to 0. The progress shown on the page stays as it is until
    // the reload after playback.
    const MediaItem fromStart = m_screen.fresh(*progressItem).copyWith({.viewOffsetMs = qint64(0)});
    co_await m_screen.environment().playWithRefresh(fromStart, m_screen.isOffline(), std::move(refresh), false);
}

// Takes the item by value because the coroutine goes on after pressAction has returned and its
// local item is gone.
QCoro::Task<void> MediaDetailActionBar::handleShufflePlayWithQueue(MediaItem item)
{
    if (m_screen.isOffline()) {
        m_screen.environment().showSnackBar(m_screen.environment().texts().mediaMenu()->shuffleNotAvailableOffline(),
                                            SnackBarType::error);
        co_return;
    }
    const LifeGuard::Token self = m_life.token();
    const bool started = co_await m_screen.environment().launchShuffledShow(item);
    if (started && self.alive() && m_screen.isMounted())
        m_screen.startDetached(m_screen.item()->loadFullMetadata(), "Detail load failed");
}

QCoro::Task<void> MediaDetailActionBar::handleWatchedTogglePressed(MediaItem item)
{
    const LifeGuard::Token self = m_life.token();
    // Read before the await, so the request and the message afterwards describe the same switch: a
    // watched item asks for false and reports "unwatched".
    const bool wasWatched = item.isWatched();
    const i18n::Translations &texts = m_screen.environment().texts();
    try {
        const WatchMarkOutcome outcome =
                co_await m_screen.environment().setWatched(item, m_screen.isOffline(), !wasWatched);
        if (!self.alive() || !m_screen.isMounted())
            co_return;
        // Only a completed mark flags the screen as changed. A change queued offline just informs
        // the user, and a skipped one shows nothing.
        switch (outcome) {
        case WatchMarkOutcome::marked:
            m_screen.markChanged();
            m_screen.environment().showSnackBar(wasWatched ? texts.messages()->markedAsUnwatched()
                                                           : texts.messages()->markedAsWatched(),
                                                SnackBarType::success);
            break;
        case WatchMarkOutcome::queuedOffline:
            m_screen.environment().showSnackBar(wasWatched ? texts.messages()->markedAsUnwatchedOffline()
                                                           : texts.messages()->markedAsWatchedOffline(),
                                                SnackBarType::info);
            break;
        case WatchMarkOutcome::skipped:
            break;
        }
    } catch (...) {
        // The error may arrive after the page has closed, in which case it is dropped. The token
        // comes first because `texts` and m_screen may be gone with the bar.
        if (self.alive() && m_screen.isMounted())
            m_screen.environment().showSnackBar(
                    texts.messages()->errorLoading({.error = displaySafeErrorText(std::current_exception())}),
                    SnackBarType::error);
    }
}

} // namespace zorvan
