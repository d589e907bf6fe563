/*
 * Computes what an episode card shows and answers its taps and keys. It joins three sources: the
 * episode given to setInputs, a watch-state patch laid over it, and the download slice stored
 * under its global key. configure and setInputs may come in either order; both call follow, which
 * rebuilds the two selectors, and then refreshContent. Getters such as title and progress work
 * from effectiveEpisode on each call and cache nothing, while a download change goes through
 * refreshSlice and has its own signal. handleKey leads to tap or openContextMenu.
 */
#include "app/widgets/media_parts/episode_card.h"

#include "app/focus/focusable_wrapper.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/media/items/media_quality_labels.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/material_icons.h"
#include "app/widgets/cards/watched_indicator.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace zorvan {

EpisodeDownloadSlice EpisodeDownloadSlice::from(std::optional<DownloadStatus> status, std::optional<int> percentage,
                                                bool queueing)
{
    EpisodeDownloadSlice slice;
    slice.status = status;
    // A percentage without a status is dropped. Values outside the range are limited before the
    // division, so 45 gives 0.45 and 140 gives 1.0.
    if (status && percentage)
        slice.progress = std::clamp(*percentage, 0, 100) / 100.0;
    slice.queueing = queueing;
    return slice;
}

std::optional<QString> episodeThumbDurationLabel(const i18n::Translations &texts, const MediaItem &episode)
{
    const qint64 duration = episode.durationMs().value_or(0);
    // A missing duration was turned into 0 above, so it ends here together with a zero or negative
    // one.
    if (duration <= 0)
        return std::nullopt;
    if (episode.hasActiveProgress()) {
        // An episode of 45 minutes stopped at 29.5 has 15.5 minutes left, which rounding up shows
        // as 16.
        return formatMinutesLeft(texts, duration - episode.viewOffsetMs().value_or(0), MinutesLeftRounding::up);
    }
    return formatDurationTextual(texts, duration);
}

QStringList EpisodeMetaRow::texts() const
{
    QStringList items;
    if (date)
        items << *date;
    if (rating)
        items << *rating;
    return items + videoLabels;
}

EpisodeMetaRow episodeMetaRow(const i18n::Translations &texts, const MediaItem &episode)
{
    EpisodeMetaRow row;
    if (const auto &date = episode.originallyAvailableAt(); date && !date->isEmpty()) {
        // Just the first ten characters are tested, so a date followed by a time still counts as
        // one. A value that fails, such as a bare year, is shown as it came.
        const bool isDate = QDate::fromString(date->left(10), Qt::ISODate).isValid();
        row.date = isDate ? formatFullDate(texts, *date) : *date;
    }
    // The rating is halved for display, so 9 becomes 4.5. An unset rating counts as 0 and adds no
    // entry.
    if (const double rating = episode.userRating().value_or(0); rating > 0)
        row.rating = formatRating(rating / 2);
    row.videoLabels = buildMediaVideoLabels(texts, episode);
    return row;
}

EpisodeCardState::EpisodeCardState(QQuickItem *parent) : QQuickItem(parent) {}

EpisodeCardState::~EpisodeCardState()
{
    QObject::disconnect(m_settingsConnection);
}

void EpisodeCardState::configure(MediaCardEnvironment *environment, EpisodeDownloadsSource *downloads)
{
    // The old connection goes first; otherwise the previous environment's settings would keep
    // refreshing this card after the switch.
    QObject::disconnect(m_settingsConnection);
    m_environment = environment;
    m_downloads = downloads;
    if (m_environment)
        m_settingsConnection =
                connect(m_environment, &MediaCardEnvironment::settingsChanged, this, &EpisodeCardState::refreshContent);
    follow();
    refreshContent();
}

void EpisodeCardState::setInputs(EpisodeCardInputs inputs)
{
    m_inputs = std::move(inputs);
    follow();
    refreshContent();
}

const i18n::Translations &EpisodeCardState::texts() const
{
    // Callers must have checked m_environment, as durationLabel and the meta getters do, because
    // it is dereferenced here without a test.
    return m_environment->texts();
}

bool EpisodeCardState::hideSpoilersSetting() const
{
    return m_environment && m_environment->settings().hideSpoilers;
}

// The card listens to its own episode's patch in the watch-state store and to
// its own slice of the downloads, each through a selector that reports only
// real changes.
void EpisodeCardState::follow()
{
    // Without inputs there is no episode to follow. The patch and slice selectors are dropped, so
    // changes in the store or the downloads no longer reach the card.
    if (!m_inputs) {
        m_patch.reset();
        m_sliceSelector.reset();
        return;
    }
    const MediaItem episode = m_inputs->episode;
    WatchStateStore *store = m_environment ? m_environment->watchStateStore() : nullptr;
    if (store) {
        // The selector holds its own copy of the episode and does not look at m_inputs again,
        // which is why setInputs has to run follow for a new episode.
        std::function<std::optional<WatchStateSnapshot>()> selector = [store, episode] {
            return store->patchForItem(episode);
        };
        m_patch = std::make_unique<ListenableSelector<std::optional<WatchStateSnapshot>>>(
                store, &WatchStateStore::changed, std::move(selector),
                [this](const std::optional<WatchStateSnapshot> &) { refreshContent(); });
    } else {
        m_patch.reset();
    }
    // An episode without a server id gets no slice, in line with showsDownloadState, which reports
    // false for it.
    if (m_downloads && episode.serverId()) {
        const QString key = episode.globalKey();
        EpisodeDownloadsSource *downloads = m_downloads;
        std::function<EpisodeDownloadSlice()> selector = [downloads, key] { return downloads->sliceFor(key); };
        m_sliceSelector = std::make_unique<ListenableSelector<EpisodeDownloadSlice>>(
                downloads, &EpisodeDownloadsSource::changed, std::move(selector),
                [this](const EpisodeDownloadSlice &) { refreshSlice(); });
    } else {
        m_sliceSelector.reset();
    }
    // The selectors may now belong to another episode, so the slice is read at once instead of
    // waiting for the next change; the old episode's progress would otherwise stay on the card.
    refreshSlice();
}

void EpisodeCardState::refreshContent()
{
    ++m_revision;
    m_sections.notify();
}

void EpisodeCardState::refreshSlice()
{
    // Without a selector the default slice stands in, which clears the download state of a card
    // that no longer follows a download.
    EpisodeDownloadSlice slice = m_sliceSelector ? m_sliceSelector->value() : EpisodeDownloadSlice{};
    if (slice == m_slice)
        return;
    m_slice = slice;
    Q_EMIT downloadChanged();
}

MediaItem EpisodeCardState::effectiveEpisode() const
{
    // Callers check m_inputs first. The patch is applied to the stored episode on each call and
    // the stored one stays as it was given, so a later patch never builds on an earlier one.
    Q_ASSERT(m_inputs);
    if (!m_patch)
        return m_inputs->episode;
    return WatchStateStore::applyPatch(m_inputs->episode, m_patch->value());
}

QString EpisodeCardState::episodeId() const
{
    return m_inputs ? m_inputs->episode.id() : QString();
}

QString EpisodeCardState::serverId() const
{
    return m_inputs ? m_inputs->episode.serverId().value_or(QString()) : QString();
}

QString EpisodeCardState::title() const
{
    if (!m_inputs)
        return {};
    const MediaItem episode = effectiveEpisode();
    return episode.title().value_or(episode.displayTitle());
}

QString EpisodeCardState::numberLabel() const
{
    if (!m_inputs || !m_inputs->episode.index())
        return {};
    return QStringLiteral("E") + QString::number(*m_inputs->episode.index());
}

bool EpisodeCardState::spoilersHidden() const
{
    // The patched episode is asked, not the one handed in, so a watch state that has just changed
    // counts here too.
    return m_inputs && hideSpoilersSetting() && effectiveEpisode().shouldHideSpoiler();
}

QString EpisodeCardState::summary() const
{
    if (!m_inputs || spoilersHidden())
        return {};
    return effectiveEpisode().summary().value_or(QString());
}

bool EpisodeCardState::usesLocalThumb() const
{
    return m_inputs && m_inputs->isOffline && m_inputs->localThumbPath && !m_inputs->localThumbPath->isEmpty();
}

QString EpisodeCardState::localThumbPath() const
{
    return usesLocalThumb() ? *m_inputs->localThumbPath : QString();
}

QString EpisodeCardState::thumbPath() const
{
    // Offline, no server path is given even when there is no local file. Both paths are then empty
    // and showsPlaceholder becomes true.
    if (!m_inputs || usesLocalThumb() || m_inputs->isOffline)
        return {};
    return m_inputs->episode.thumbPath().value_or(QString());
}

bool EpisodeCardState::showsPlaceholder() const
{
    return localThumbPath().isEmpty() && thumbPath().isEmpty();
}

QString EpisodeCardState::durationLabel() const
{
    if (!m_inputs || !m_environment)
        return {};
    return episodeThumbDurationLabel(texts(), effectiveEpisode()).value_or(QString());
}

bool EpisodeCardState::watched() const
{
    return m_inputs && effectiveEpisode().isWatched();
}

int EpisodeCardState::playIcon() const
{
    return int(watched() ? icons::replay.codePoint : icons::playArrow.codePoint);
}

double EpisodeCardState::progress() const
{
    if (!m_inputs)
        return 0;
    const MediaItem episode = effectiveEpisode();
    return mediaProgressValue(episode.viewOffsetMs().value_or(0), episode.durationMs().value_or(0));
}

bool EpisodeCardState::showProgress() const
{
    if (!m_inputs || m_inputs->isOffline)
        return false;
    const auto layers = watchedIndicatorLayers(effectiveEpisode(), false, false, true);
    return layers.playbackProgress.has_value();
}

QStringList EpisodeCardState::metaItems() const
{
    if (!m_inputs || !m_environment)
        return {};
    return episodeMetaRow(texts(), effectiveEpisode()).texts();
}

QString EpisodeCardState::metaDate() const
{
    if (!m_inputs || !m_environment)
        return {};
    return episodeMetaRow(texts(), effectiveEpisode()).date.value_or(QString());
}

QString EpisodeCardState::metaRating() const
{
    if (!m_inputs || !m_environment)
        return {};
    return episodeMetaRow(texts(), effectiveEpisode()).rating.value_or(QString());
}

QStringList EpisodeCardState::metaVideoLabels() const
{
    if (!m_inputs || !m_environment)
        return {};
    return episodeMetaRow(texts(), effectiveEpisode()).videoLabels;
}

bool EpisodeCardState::tv() const
{
    return m_environment && m_environment->isTvLayout();
}

bool EpisodeCardState::showsDownloadState() const
{
    // Offline cards and episodes without a server show no download state, whatever the slice
    // holds.
    if (!m_inputs || m_inputs->isOffline || !m_inputs->episode.serverId())
        return false;
    return m_slice.queueing || m_slice.status.has_value();
}

void EpisodeCardState::tap()
{
    if (m_inputs && m_inputs->onTap)
        m_inputs->onTap();
}

void EpisodeCardState::rememberPressPosition(QPointF globalPosition)
{
    // Kept for openContextMenu, which runs later and takes no position of its own. A menu opened
    // by key uses the last stored position as well.
    m_pressPosition = globalPosition;
}

void EpisodeCardState::openContextMenu()
{
    if (!m_inputs || !m_environment)
        return;
    // The patched episode is passed, so the menu works with the watch state that the card shows.
    // The continue-watching callback stays empty here.
    MediaContextMenuRequest request{.item = effectiveEpisode(),
                                    .onRefresh = m_inputs->onRefresh,
                                    .onRemoveFromContinueWatching = {},
                                    .onListRefresh = m_inputs->onListRefresh};
    // The menu's task runs on by itself and this call does not wait for it; the text goes along to
    // describe a failure.
    runDetached(m_environment->showMediaContextMenu(std::move(request), m_pressPosition),
                QStringLiteral("Episode context menu failed"));
}

KeyResult EpisodeCardState::handleKey(KeyPressGuards &guards, const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    // The select key is tested before key-up events are turned away, because telling a short press
    // from a long one needs the release.
    if (isSelectKey(key)) {
        // The long-press helper receives callbacks that may run after this call, so they hold a
        // weak pointer and do nothing once the card is gone.
        QPointer<EpisodeCardState> self(this);
        auto canFire = [self] { return bool(self); };
        auto onLongPress = [self] {
            if (self)
                self->openContextMenu();
        };
        auto onSelect = [self] {
            if (self)
                self->tap();
        };
        return m_longPress.handleKeyEvent(guards, event, canFire, onLongPress, onSelect);
    }
    if (event.isUp())
        return KeyResult::ignored;
    // The menu opens on the key-down event alone. Repeats are taken without effect, so holding the
    // key does not open it again.
    if (isContextMenuKey(key)) {
        if (event.isDown())
            openContextMenu();
        return KeyResult::handled;
    }
    // Up is taken just when a callback exists; otherwise it is ignored and left to whoever handles
    // the key next.
    if (isUpKey(key) && m_inputs && m_inputs->onNavigateUp) {
        m_inputs->onNavigateUp();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

void EpisodeCardState::attachKeys(FocusableWrapperState *wrapper)
{
    if (!wrapper)
        return;
    // The handler is stored in the wrapper, which may outlive the card, so it must not hold a
    // plain pointer.
    QPointer<EpisodeCardState> self(this);
    wrapper->setKeyEventHandler([self](const AppKeyEvent &event) {
        // Unlike handleKey, this handler leaves the select key to the wrapper. Handling it here as
        // well could run one press twice.
        if (!self || isSelectKey(event.logicalKey) || event.isUp())
            return KeyResult::ignored;
        if (isContextMenuKey(event.logicalKey)) {
            if (event.isDown())
                self->openContextMenu();
            return KeyResult::handled;
        }
        if (isUpKey(event.logicalKey) && self->m_inputs && self->m_inputs->onNavigateUp) {
            self->m_inputs->onNavigateUp();
            return KeyResult::handled;
        }
        return KeyResult::ignored;
    });
}

} // namespace zorvan
