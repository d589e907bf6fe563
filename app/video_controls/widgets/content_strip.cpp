/*
 * Holds the data, selection and key handling behind the strip, with one of two lists active at a
 * time. setInputs replaces the whole input set, renews just the subscriptions whose source changed
 * and then signals the view, which reads the items back by index. The current chapter is kept from
 * the player's position stream, while the current queue item is looked up on each read. Wrappers
 * registered by the view get handleItemKey as their key handler. Focus meant for an item that is
 * not built yet waits in m_pendingFocus until that item registers.
 */
#include "app/video_controls/widgets/content_strip.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/media/items/media_item_merging.h"
#include "app/mpv/player.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"

#include <QQuickWindow>

namespace zorvan {

using std::chrono::milliseconds;

ContentStripState::ContentStripState(QQuickItem *parent) : QQuickItem(parent) {}

ContentStripState::~ContentStripState()
{
    // Pending post-frame work and a chapter seek still under way check this guard before they
    // touch the strip again.
    m_life.end();
    disconnect(m_queueConnection);
    disconnect(m_spoilerConnection);
}

QObject *ContentStripState::texts() const
{
    return m_texts.data();
}

void ContentStripState::setTexts(QObject *texts)
{
    // An object of another type becomes null, which leaves chapter titles empty; queue titles do
    // not need the texts.
    m_texts = qobject_cast<i18n::Translations *>(texts);
    Q_EMIT textsChanged();
    Q_EMIT itemsChanged();
}

void ContentStripState::setInputs(ContentStripInputs inputs)
{
    // Judged by state and not by a flag: as long as no player, chapters or position subscription
    // has been set, the next call still counts as the first and picks the starting tab.
    const bool first = !m_inputs.player && m_inputs.chapters.isEmpty() && !m_position.isActive();
    // Hosts call this on every build, so the position subscription is renewed only for another
    // player or other chapters. The comparison has to happen before the inputs are moved below.
    const bool rebind = first || inputs.player != m_inputs.player || inputs.chapters != m_inputs.chapters;
    if (inputs.playbackState != m_inputs.playbackState) {
        disconnect(m_queueConnection);
        if (inputs.playbackState)
            m_queueConnection = connect(inputs.playbackState, &PlaybackStateProvider::changed, this,
                                        &ContentStripState::notifyItems);
    }
    if (inputs.settings != m_inputs.settings) {
        disconnect(m_spoilerConnection);
        if (inputs.settings)
            m_spoilerConnection = connect(&inputs.settings->listenableOf(SettingsService::hideSpoilers),
                                          &ObservableValueBase::changed, this, &ContentStripState::itemsChanged);
    }
    m_inputs = std::move(inputs);
    // Later calls keep the tab the user is on, unless normalizeActiveTab finds its list gone.
    if (first)
        m_activeTab = hasChapters() ? chapters : queue;
    if (rebind)
        bindChapterIndex();
    normalizeActiveTab();
    Q_EMIT activeTabChanged();
    Q_EMIT tabsChanged();
    Q_EMIT focusableChanged();
    notifyItems();
}

void ContentStripState::notifyItems()
{
    Q_EMIT itemsChanged();
    Q_EMIT currentIndexChanged();
}

void ContentStripState::bindChapterIndex()
{
    // The old subscription goes first, since its callback compares against the chapters and index
    // that are being replaced. Without a player or chapters it stays empty.
    m_position = {};
    // Seeding from the present position marks the right chapter even when the player is paused and
    // sends no position events.
    const PlayerDuration position = m_inputs.player ? m_inputs.player->state().position : PlayerDuration(0);
    m_chapterIndex =
            MediaChapter::indexAtPosition(std::chrono::duration_cast<milliseconds>(position), m_inputs.chapters);
    if (!m_inputs.player || m_inputs.chapters.isEmpty())
        return;
    m_position = m_inputs.player->streams().position.listen([this](const PlayerDuration &at) {
        const std::optional<int> index =
                MediaChapter::indexAtPosition(std::chrono::duration_cast<milliseconds>(at), m_inputs.chapters);
        // Positions arrive far more often than chapters change, so the view is told only when the
        // index moves.
        if (index == m_chapterIndex)
            return;
        m_chapterIndex = index;
        Q_EMIT currentIndexChanged();
    });
}

void ContentStripState::normalizeActiveTab()
{
    // The tab changes only if the other list exists; with neither list present it stays where it
    // is.
    if (m_activeTab == chapters && !hasChapters() && hasQueue())
        m_activeTab = queue;
    else if (m_activeTab == queue && !hasQueue() && hasChapters())
        m_activeTab = chapters;
}

int ContentStripState::itemCount() const
{
    if (m_activeTab == chapters)
        return int(m_inputs.chapters.size());
    return hasQueue() && m_inputs.playbackState ? int(m_inputs.playbackState->loadedItems().size()) : 0;
}

std::optional<int> ContentStripState::currentQueueIndex() const
{
    PlaybackStateProvider *state = m_inputs.playbackState;
    if (!state || !state->currentPlayQueueItemId())
        return std::nullopt;
    const QList<MediaItem> items = state->loadedItems();
    // Matched by play queue item id, not by place in the list. A current item outside the loaded
    // items gives no index, which currentIndex reports as -1.
    for (int i = 0; i < items.size(); ++i)
        if (state->playQueueItemIdFor(items.at(i)) == state->currentPlayQueueItemId())
            return i;
    return std::nullopt;
}

int ContentStripState::currentIndex() const
{
    const std::optional<int> index = m_activeTab == chapters ? m_chapterIndex : currentQueueIndex();
    return index.value_or(-1);
}

QString ContentStripState::itemTitle(int index) const
{
    if (m_activeTab == chapters) {
        if (index < 0 || index >= m_inputs.chapters.size() || !m_texts)
            return {};
        return m_inputs.chapters.at(index).label(*m_texts);
    }
    if (!m_inputs.playbackState)
        return {};
    const QList<MediaItem> items = m_inputs.playbackState->loadedItems();
    return index >= 0 && index < items.size() ? items.at(index).title().value_or(QString()) : QString();
}

QString ContentStripState::itemSubtitle(int index) const
{
    if (m_activeTab == chapters) {
        if (index < 0 || index >= m_inputs.chapters.size())
            return {};
        return formatDurationTimestamp(m_inputs.chapters.at(index).startTime());
    }
    if (!m_inputs.playbackState)
        return {};
    const QList<MediaItem> items = m_inputs.playbackState->loadedItems();
    return index >= 0 && index < items.size() ? formatQueueItemSubtitle(items.at(index)) : QString();
}

std::optional<MediaItem> ContentStripState::queueItemAt(int index) const
{
    if (!m_inputs.playbackState)
        return std::nullopt;
    const QList<MediaItem> items = m_inputs.playbackState->loadedItems();
    if (index < 0 || index >= items.size())
        return std::nullopt;
    return items.at(index);
}

QString ContentStripState::itemThumb(int index) const
{
    if (m_activeTab == chapters)
        return index >= 0 && index < m_inputs.chapters.size() ? m_inputs.chapters.at(index).thumb.value_or(QString())
                                                              : QString();
    const std::optional<MediaItem> item = queueItemAt(index);
    return item ? item->thumbPath().value_or(QString()) : QString();
}

QString ContentStripState::itemServerId(int index) const
{
    if (m_activeTab == chapters)
        return m_inputs.serverId.value_or(QString());
    const std::optional<MediaItem> item = queueItemAt(index);
    return item ? item->serverId().value_or(QString()) : QString();
}

QString ContentStripState::itemLocalFile(int index) const
{
    if (m_activeTab != chapters || !m_inputs.localArtwork)
        return {};
    const QString thumb = itemThumb(index);
    // Trimming makes a server id of blanks count as missing, and the lookup is then skipped.
    const QString server = m_inputs.serverId.value_or(QString()).trimmed();
    if (thumb.isEmpty() || server.isEmpty())
        return {};
    return m_inputs.localArtwork(server, thumb).value_or(QString());
}

bool ContentStripState::itemBlurred(int index) const
{
    if (m_activeTab != queue || !m_inputs.settings)
        return false;
    const std::optional<MediaItem> item = queueItemAt(index);
    try {
        // The setting is read last, just for an item that could be hidden. If reading it raises a
        // StateError, the artwork is shown unblurred.
        return item && item->shouldHideSpoiler() && m_inputs.settings->read(SettingsService::hideSpoilers);
    } catch (const StateError &) {
        return false;
    }
}

void ContentStripState::registerItem(int tab, int index, QQuickItem *wrapper)
{
    if ((tab != chapters && tab != queue) || index < 0)
        return;
    QList<QPointer<QQuickItem>> &items = m_items[tab];
    // Items may register in any order: index 4 arriving first makes five slots, of which 0 to 3
    // stay null and make focusIndex fail until they are filled.
    if (items.size() <= index)
        items.resize(index + 1);
    items[index] = wrapper;
    // Index and tab are captured by value, so a wrapper that comes to stand for another item has
    // to be registered again.
    if (auto *state = qobject_cast<FocusableWrapperState *>(wrapper))
        state->setKeyEventHandler(
                [this, index, tab](const AppKeyEvent &event) { return handleItemKey(event, index, tab); });
    // The owed focus is paid when its own item registers, and stays owed if the focus request
    // fails.
    if (m_pendingFocus == std::pair(tab, index) && focusIndex(tab, index))
        m_pendingFocus.reset();
}

QQuickItem *ContentStripState::itemAt(int tab, int index) const
{
    if ((tab != chapters && tab != queue) || index < 0 || index >= m_items[tab].size())
        return nullptr;
    return m_items[tab].at(index);
}

bool ContentStripState::focusIndex(int tab, int index)
{
    QQuickItem *item = itemAt(tab, index);
    if (!item)
        return false;
    return requestFocusOnItem(item);
}

void ContentStripState::focusOrOwe(int tab, int index)
{
    // At most one item is owed the focus; a newer request cancels the older one even when it
    // succeeds at once.
    m_pendingFocus.reset();
    if (!focusIndex(tab, index))
        m_pendingFocus = std::pair(tab, index);
}

void ContentStripState::requestInitialFocus()
{
    const int count = m_activeTab == chapters ? int(m_inputs.chapters.size()) : itemCount();
    if (count <= 0)
        return;
    // No current item (-1) becomes index 0, and an index of 7 in a list of 5 becomes 4.
    const int target = std::clamp(std::max(currentIndex(), 0), 0, count - 1);
    m_pendingFocus.reset();
    if (!focusIndex(m_activeTab, target))
        m_pendingFocus = std::pair(m_activeTab, target);
}

// Does not check that the chosen list has items; handleItemKey tests hasChapters or hasQueue
// before it calls this.
void ContentStripState::selectTab(int tab)
{
    if (tab != chapters && tab != queue)
        return;
    m_activeTab = tab;
    Q_EMIT activeTabChanged();
    notifyItems();
}

void ContentStripState::userActivity()
{
    if (m_inputs.onUserActivity)
        m_inputs.onUserActivity();
}

void ContentStripState::activate(int index)
{
    if (m_activeTab == chapters) {
        // canControl holds back chapter seeks only; choosing a queue item below does not depend on
        // it.
        if (!m_inputs.canControl || index < 0 || index >= m_inputs.chapters.size())
            return;
        runDetached(chapterTap(m_inputs.chapters.at(index).startTime()), QStringLiteral("Chapter seek failed"));
        return;
    }
    if (!m_inputs.onQueueItemSelected || !m_inputs.playbackState)
        return;
    const QList<MediaItem> items = m_inputs.playbackState->loadedItems();
    if (index >= 0 && index < items.size())
        m_inputs.onQueueItemSelected(items.at(index));
}

QCoro::Task<void> ContentStripState::chapterTap(PlayerDuration start)
{
    // Keeps the target within the media: a start of -5 s seeks to 0, and 50 min in a 45 min item
    // seeks to 45 min. A duration of zero sets no upper limit.
    PlayerDuration target = start < PlayerDuration(0) ? PlayerDuration(0) : start;
    if (m_inputs.player && m_inputs.player->state().duration > PlayerDuration(0))
        target = std::min(target, m_inputs.player->state().duration);
    if (!m_inputs.onSeek)
        co_return;
    const LifeGuard::Token life = m_life.token();
    // Copied before the wait because setInputs may replace the inputs during the seek. It runs
    // only after onSeek completes without an exception and while the strip still exists.
    const std::function<void(PlayerDuration)> applied = m_inputs.onSeekApplied;
    co_await m_inputs.onSeek(target);
    if (life.alive() && applied)
        applied(target);
}

// Puts work off until a frame has passed, giving the view time to build the list of a newly
// selected tab. Without a window or focus manager the work runs at once, inside the call.
void ContentStripState::afterFrame(std::function<void()> work)
{
    FocusManager *manager = window() ? FocusManager::of(*window()) : nullptr;
    if (!manager) {
        work();
        return;
    }
    const LifeGuard::Token life = m_life.token();
    manager->frames().addPostFrameCallback([life, work = std::move(work)] {
        if (life.alive())
            work();
    });
    // The callback waits for a frame, so one is requested in case nothing else would cause it.
    scheduleFrameIfIdle(manager->frames());
}

KeyResult ContentStripState::handleItemKey(const AppKeyEvent &event, int index, int tab)
{
    // Key repeats are let through as well, so holding an arrow key keeps moving along the list.
    if (event.kind != KeyEventKind::down && event.kind != KeyEventKind::repeat)
        return KeyResult::ignored;
    const int key = event.logicalKey;
    const int count = tab == chapters ? int(m_inputs.chapters.size()) : itemCount();
    if (isLeftKey(key) || isRightKey(key)) {
        const int next = isLeftKey(key) ? index - 1 : index + 1;
        // At either end the key is consumed without moving, which keeps the focus from leaving the
        // strip sideways.
        if (next < 0 || next >= count)
            return KeyResult::handled;
        focusIndex(tab, next);
        userActivity();
        return KeyResult::handled;
    }
    if (isUpKey(key)) {
        // Leaves the strip from the chapters, or from the queue when there are no chapters above
        // it. The key counts as handled even if the host gave no callback.
        if (tab == chapters || !hasChapters()) {
            if (m_inputs.onNavigateUp)
                m_inputs.onNavigateUp();
            return KeyResult::handled;
        }
        selectTab(chapters);
        afterFrame([this] {
            // Counted again inside the callback, because the inputs may have changed during the
            // frame. With no current chapter the first one gets the focus.
            const int chapterCount = int(m_inputs.chapters.size());
            if (chapterCount > 0)
                focusOrOwe(chapters, std::clamp(m_chapterIndex.value_or(0), 0, chapterCount - 1));
        });
        userActivity();
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        // Nothing lies below, so the key is consumed and the focus stays on the item.
        if (tab == queue || !hasQueue())
            return KeyResult::handled;
        selectTab(queue);
        afterFrame([this] {
            // itemCount reads the active tab, which selectTab has just made the queue. If the
            // current item is not among those loaded, the first item is focused.
            const int queueCount = itemCount();
            if (queueCount > 0)
                focusOrOwe(queue, std::clamp(currentQueueIndex().value_or(0), 0, queueCount - 1));
        });
        userActivity();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

} // namespace zorvan
