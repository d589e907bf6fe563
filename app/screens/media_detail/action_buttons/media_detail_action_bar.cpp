#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/media/items/episode_collection.h"
#include "app/media/items/server_id.h"
#include "app/screens/media_detail/media_detail_log.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/logging/app_logger.h"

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
constexpr int kMoreIcon = 0xE5D4;
constexpr int kReplayIcon = 0xE042;
constexpr int kStarIcon = 0xF09A;
constexpr int kHeartIcon = 0xE87E;

// Desktop metrics.
constexpr double kButtonSize = 48;
constexpr double kVersionButtonWidth = 36;
constexpr double kRowGap = 12;
constexpr double kVersionGap = 2;
constexpr double kPlayTextSize = 16;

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

QList<DetailAction> keepOnly(const QList<DetailAction> &actions, const QStringList &ids)
{
    QList<DetailAction> kept;
    for (const DetailAction &action : actions) {
        if (ids.contains(action.id))
            kept << action;
    }
    return kept;
}

} // namespace

QString MediaDetailScreenState::playButtonLabel(const MediaItem &item) const
{
    if (!item.isShow())
        return QString();
    const i18n::Translations &texts = m_env->texts();
    if (m_onDeckEpisode) {
        return texts.discover()->playEpisode({.season = QString::number(m_onDeckEpisode->parentIndex().value_or(0)),
                                              .episode = QString::number(m_onDeckEpisode->index().value_or(0))});
    }
    const std::optional<MediaItem> season = defaultPlaybackSeason(m_seasons);
    const int number = season && season->index() ? *season->index() : 1;
    return texts.discover()->playEpisode({.season = QString::number(number), .episode = QStringLiteral("1")});
}

int MediaDetailScreenState::playButtonIconFor(const MediaItem &item) const
{
    if (item.isShow()) {
        if (!m_onDeckEpisode)
            return kPlayIcon;
        return fresh(*m_onDeckEpisode).viewOffsetMs().value_or(0) >= 1 ? kResumeIcon : kPlayIcon;
    }
    return item.viewOffsetMs().value_or(0) >= 1 ? kResumeIcon : kPlayIcon;
}

QString MediaDetailScreenState::playButtonText() const
{
    const MediaItem item = fresh(metadata());
    const QString label = playButtonLabel(item);
    const i18n::Translations &texts = m_env->texts();
    const QString verb = playButtonIconFor(item) == kResumeIcon ? texts.common()->resume() : texts.common()->play();
    if (m_env->isMobile()) {
        QString text = label.isEmpty() ? verb : verb + QLatin1Char(' ') + label;
        const MediaItem progressItem = item.isShow() && m_onDeckEpisode ? fresh(*m_onDeckEpisode) : item;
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

double MediaDetailScreenState::playButtonWidthEstimate(const MediaItem &item) const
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

QList<DetailAction> MediaDetailScreenState::fullActions(const MediaItem &item) const
{
    const i18n::Translations &texts = m_env->texts();
    const bool online = !m_screen.isOffline;
    QList<DetailAction> actions;
    actions << DetailAction{.id = kPlay, .icon = playButtonIconFor(item)};
    const std::optional<ServerId> server = ServerId::tryParse(item.serverId());
    if (online && (item.isMovie() || item.isEpisode()) && item.mediaVersions() && item.mediaVersions()->size() >= 2
        && server && m_env->isServerOnline(server->value())) {
        actions << DetailAction{.id = kPlayVersion,
                                .icon = kChevronDownIcon,
                                .tooltip = texts.mediaMenu()->playVersion(),
                                .gapBefore = kVersionGap};
    }
    if (primaryTrailer())
        actions << DetailAction{.id = kTrailer, .icon = kTrailerIcon, .tooltip = texts.tooltips()->playTrailer()};
    if (item.isShow() || item.isSeason())
        actions << DetailAction{.id = kShuffle, .icon = kShuffleIcon, .tooltip = texts.tooltips()->shufflePlay()};
    const DownloadProviderActions *downloads = m_env->downloads();
    if (online && !m_env->isAppleTv() && downloads && downloads->canQueueDownloads()) {
        const DownloadButtonLook look = downloadButtonLook(item);
        actions << DetailAction{.id = kDownload, .icon = look.icon, .tooltip = look.tooltip, .enabled = look.pressable};
    }
    const bool watched = item.isWatched();
    actions << DetailAction{.id = kWatched,
                            .icon = watched ? kMarkUnwatchedIcon : kMarkWatchedIcon,
                            .tooltip =
                                    watched ? texts.tooltips()->markAsUnwatched() : texts.tooltips()->markAsWatched()};
    // The watchlist action exists only with candidate sources, which this
    // build has none of.
    Q_UNUSED(kBookmarkAddIcon);
    if (online)
        actions << DetailAction{.id = kMore, .icon = kMoreIcon};
    return actions;
}

std::optional<double> MediaDetailScreenState::playProgressFraction(const MediaItem &item) const
{
    if (playButtonIconFor(item) != kResumeIcon)
        return std::nullopt;
    const std::optional<MediaItem> progressItem = item.isShow()
            ? (m_onDeckEpisode ? std::optional(fresh(*m_onDeckEpisode)) : std::nullopt)
            : std::optional(item);
    if (!progressItem || !progressItem->viewOffsetMs() || !progressItem->durationMs()
        || *progressItem->durationMs() < 1)
        return std::nullopt;
    return std::clamp(double(*progressItem->viewOffsetMs()) / double(*progressItem->durationMs()), 0.0, 1.0);
}

QList<DetailAction> MediaDetailScreenState::mobilePlayRow(const MediaItem &item) const
{
    QList<DetailAction> row = keepOnly(fullActions(item), {kPlay, kPlayVersion});
    if (playProgressFraction(item)) {
        row << DetailAction{.id = kRestart,
                            .icon = kReplayIcon,
                            .tooltip = m_env->texts().mediaMenu()->playFromBeginning(),
                            .gapBefore = 10};
    }
    return row;
}

QList<DetailAction> MediaDetailScreenState::mobileActionRow(const MediaItem &item) const
{
    QList<DetailAction> row;
    for (const DetailAction &action : fullActions(item)) {
        if (action.id == kPlay || action.id == kPlayVersion)
            continue;
        if (action.id == kMore && !m_screen.isOffline) {
            const std::shared_ptr<MediaServerClient> client = getServerBoundMediaClient();
            const bool stars = !client || client->capabilities().supportsRating;
            row << DetailAction{
                    .id = kRate, .icon = stars ? kStarIcon : kHeartIcon, .tooltip = m_env->texts().mediaMenu()->rate()};
        }
        row << action;
    }
    return row;
}

double MediaDetailScreenState::estimatedRowWidth(const QList<DetailAction> &actions, double playEstimate) const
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

QList<DetailAction> MediaDetailScreenState::actionsForWidth(const MediaItem &item, double width) const
{
    const QList<DetailAction> full = fullActions(item);
    const double play = playButtonWidthEstimate(item);
    if (!std::isfinite(width) || estimatedRowWidth(full, play) <= width)
        return full;
    if (m_screen.isOffline) {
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

void MediaDetailScreenState::setActionBarWidth(double width)
{
    if (width == m_actionBarWidth)
        return;
    m_actionBarWidth = width;
    Q_EMIT changed();
}

QVariantList MediaDetailScreenState::actionRows() const
{
    const MediaItem item = fresh(metadata());
    QList<DetailAction> actions;
    if (m_env->isMobile())
        actions = mobilePlayRow(item) + mobileActionRow(item);
    else if (m_env->isTv())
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

void MediaDetailScreenState::pressAction(const QString &id, const QVariant &buttonCentre)
{
    const MediaItem item = fresh(metadata());
    if (id == kPlay) {
        startDetached(onPlayPressed(), "Play failed");
    } else if (id == kPlayVersion) {
        startDetached(onPlayVersionPressed(), "Play version failed");
    } else if (id == kTrailer) {
        if (const std::optional<MediaItem> trailer = primaryTrailer())
            m_env->playTrailer(*trailer);
    } else if (id == kShuffle) {
        startDetached(handleShufflePlayWithQueue(item), "Shuffle failed");
    } else if (id == kDownload) {
        startDetached(handleDownloadButtonPressed(item), "Download action failed");
    } else if (id == kWatched) {
        startDetached(handleWatchedTogglePressed(item), "Watched toggle failed");
    } else if (id == kRestart) {
        startDetached(onRestartPressed(), "Restart failed");
    } else if (id == kMore) {
        QPointer<MediaDetailScreenState> self(this);
        std::function<void(const MediaItem &)> onRefresh = [self](const MediaItem &updated) {
            if (self && self->isMounted())
                self->startDetached(self->refreshItemInPlace(updated), "Item refresh failed");
        };
        const std::optional<QPointF> at = buttonCentre.canConvert<QPointF>() && !buttonCentre.isNull()
                ? std::optional<QPointF>(buttonCentre.toPointF())
                : std::nullopt;
        startDetached(m_env->showMoreActions(item, std::move(onRefresh), at), "More actions failed");
    }
}

QCoro::Task<void> MediaDetailScreenState::onPlayPressed()
{
    QPointer<MediaDetailScreenState> self(this);
    const MediaItem item = metadata();
    std::function<void()> refresh = [self] {
        if (self && self->isMounted())
            self->startDetached(self->loadFullMetadata(), "Detail load failed");
    };
    if (item.isShow()) {
        if (!m_onDeckEpisode) {
            co_await playFirstEpisode();
            co_return;
        }
        appLogger(lcMediaDetail()).debug(QStringLiteral("Playing on deck episode: ") + m_onDeckEpisode->displayTitle());
        co_await m_env->playWithRefresh(*m_onDeckEpisode, m_screen.isOffline, std::move(refresh), true);
        co_return;
    }
    if (item.isSeason()) {
        if (m_episodes.isEmpty()) {
            co_await playFirstEpisode();
            co_return;
        }
        co_await m_env->playWithRefresh(m_episodes.first(), m_screen.isOffline, std::move(refresh), true);
        co_return;
    }
    appLogger(lcMediaDetail()).debug(QStringLiteral("Playing: ") + item.displayTitle());
    co_await m_env->playWithRefresh(item, m_screen.isOffline, std::move(refresh), true);
}

QCoro::Task<void> MediaDetailScreenState::playFirstEpisode()
{
    QPointer<MediaDetailScreenState> self(this);
    std::function<void()> dismiss = m_screen.isOffline ? std::function<void()>() : m_env->showLoadingDialog();
    const auto closeDialog = [&dismiss] {
        if (auto close = std::exchange(dismiss, {}))
            close();
    };
    try {
        if (m_seasons.isEmpty() && !m_isLoadingSeasons) {
            if (m_screen.isOffline)
                co_await loadSeasonsFromDownloads();
            else
                co_await loadSeasons();
        }
        if (self && m_isLoadingSeasons && m_seasonsLoadCompleter) {
            const SharedFuture<> seasonsDone = m_seasonsLoadCompleter->future();
            try {
                co_await namedTimeout(seasonsDone, 10'000, QStringLiteral("Seasons load"));
            } catch (const TimeoutException &) {
                // Goes on with the seasons there are.
            }
        }
        if (!self || !isMounted()) {
            closeDialog();
            co_return;
        }
        if (m_seasons.isEmpty()) {
            m_env->showSnackBar(m_env->texts().messages()->noSeasonsFound(), SnackBarType::error);
            closeDialog();
            co_return;
        }
        const MediaItem season = defaultPlaybackSeason(m_seasons).value_or(m_seasons.first());
        const MediaItem item = metadata();
        std::optional<MediaItem> episode;
        if (m_screen.isOffline) {
            QList<MediaItem> downloaded = co_await downloadedEpisodesForSeason(item.id(), season.index());
            if (!downloaded.isEmpty())
                episode = downloaded.first();
        } else {
            const std::shared_ptr<MediaServerClient> client = getServerBoundMediaClient();
            if (!client) {
                closeDialog();
                co_return;
            }
            std::optional<MediaItem> first =
                    co_await fetchFirstEpisodeForSeason(*client, season.id(), seriesIdForSeason(season));
            episode = std::move(first);
        }
        if (!self || !isMounted()) {
            closeDialog();
            co_return;
        }
        if (!episode) {
            m_env->showSnackBar(m_env->texts().messages()->noEpisodesFound(), SnackBarType::error);
            closeDialog();
            co_return;
        }
        closeDialog();
        const auto orElse = [](const std::optional<QString> &a, const std::optional<QString> &b) {
            return a && !a->isEmpty() ? a : b;
        };
        const MediaItem copy = episode->copyWith({.libraryId = orElse(episode->libraryId(), item.libraryId()),
                                                  .libraryTitle = orElse(episode->libraryTitle(), item.libraryTitle()),
                                                  .serverId = orElse(item.serverId(), episode->serverId()),
                                                  .serverName = orElse(item.serverName(), episode->serverName())});
        appLogger(lcMediaDetail()).debug(QStringLiteral("Playing first episode: ") + copy.displayTitle());
        std::function<void()> refresh = [self] {
            if (self && self->isMounted())
                self->startDetached(self->loadFullMetadata(), "Detail load failed");
        };
        co_await m_env->playWithRefresh(copy, m_screen.isOffline, std::move(refresh), true);
    } catch (...) {
        if (self && isMounted())
            m_env->showSnackBar(m_env->texts().messages()->errorLoading({.error = errorText(std::current_exception())}),
                                SnackBarType::error);
    }
    closeDialog();
}

QCoro::Task<void> MediaDetailScreenState::onPlayVersionPressed()
{
    QPointer<MediaDetailScreenState> self(this);
    const bool played = co_await m_env->promptAndPlayVersion(fresh(metadata()));
    if (played && self && isMounted())
        startDetached(loadFullMetadata(), "Detail load failed");
}

QCoro::Task<void> MediaDetailScreenState::onRestartPressed()
{
    const MediaItem item = metadata();
    std::optional<MediaItem> progressItem = item.isShow() ? m_onDeckEpisode : std::optional<MediaItem>(item);
    if (!progressItem)
        co_return;
    QPointer<MediaDetailScreenState> self(this);
    std::function<void()> refresh = [self] {
        if (self && self->isMounted())
            self->startDetached(self->loadFullMetadata(), "Detail load failed");
    };
    const MediaItem fromStart = fresh(*progressItem).copyWith({.viewOffsetMs = qint64(0)});
    co_await m_env->playWithRefresh(fromStart, m_screen.isOffline, std::move(refresh), false);
}

QCoro::Task<void> MediaDetailScreenState::handleShufflePlayWithQueue(MediaItem item)
{
    if (m_screen.isOffline) {
        m_env->showSnackBar(m_env->texts().mediaMenu()->shuffleNotAvailableOffline(), SnackBarType::error);
        co_return;
    }
    QPointer<MediaDetailScreenState> self(this);
    const bool started = co_await m_env->launchShuffledShow(item);
    if (started && self && isMounted())
        startDetached(loadFullMetadata(), "Detail load failed");
}

QCoro::Task<void> MediaDetailScreenState::handleWatchedTogglePressed(MediaItem item)
{
    QPointer<MediaDetailScreenState> self(this);
    const bool wasWatched = item.isWatched();
    const i18n::Translations &texts = m_env->texts();
    try {
        const WatchMarkOutcome outcome = co_await m_env->setWatched(item, m_screen.isOffline, !wasWatched);
        if (!self || !isMounted())
            co_return;
        switch (outcome) {
        case WatchMarkOutcome::marked:
            m_hasChanges = true;
            m_env->showSnackBar(wasWatched ? texts.messages()->markedAsUnwatched()
                                           : texts.messages()->markedAsWatched(),
                                SnackBarType::success);
            break;
        case WatchMarkOutcome::queuedOffline:
            m_env->showSnackBar(wasWatched ? texts.messages()->markedAsUnwatchedOffline()
                                           : texts.messages()->markedAsWatchedOffline(),
                                SnackBarType::info);
            break;
        case WatchMarkOutcome::skipped:
            break;
        }
    } catch (...) {
        if (self && isMounted())
            m_env->showSnackBar(texts.messages()->errorLoading({.error = errorText(std::current_exception())}),
                                SnackBarType::error);
    }
}

} // namespace zorvan
