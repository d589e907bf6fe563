/*
 * Loads a library's recommended hubs and shows them as rows or, on TV, as a rail with a spotlight.
 * The item list held by the base class is the one source: each stateChanged feeds the TV layout,
 * the row model and then the attached row sections. Watch-state and deletion events edit that list
 * or fetch again. Callbacks handed to rows and rail check a life token before they touch this
 * state. A request to focus the first row may wait a limited time for that row to attach.
 */
#include "app/screens/libraries/tabs/library_recommended_tab.h"
#include "app/widgets/followed_rows.h"

#include "app/focus/focus_memory.h"
#include "app/focus/focus_node.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/media_event_keys.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/media/items/server_id.h"
#include "app/media/media_server_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/clock.h"
#include "app/widgets/hubs/hub_icons.h"
#include "app/widgets/hubs/hub_section.h"

#include <algorithm>
#include <stdexcept>

namespace zorvan {

// Moves only the first continue-watching hub and keeps the order of the others: [A, B, Continue,
// C] has it at 2 and becomes [Continue, A, B, C]. An empty list, or one without such a hub, comes
// back unchanged.
QList<MediaHub> continueWatchingFirst(QList<MediaHub> hubs)
{
    const auto first =
            std::find_if(hubs.begin(), hubs.end(), [](const MediaHub &h) { return h.isContinueWatchingHub(); });
    if (first != hubs.end() && first != hubs.begin()) {
        const qsizetype at = first - hubs.begin();
        hubs.move(at, 0);
    }
    return hubs;
}

LibraryRecommendedTabState::LibraryRecommendedTabState(LibraryTabEnvironment &environment, LibraryRecommendedTab widget,
                                                       QObject *parent)
    : LibraryRecommendedTabMixins(environment, widget),
      m_recommended(std::move(widget)),
      m_hubFocusMemory(std::make_unique<HubFocusMemory>()),
      m_spotlightController(new TvSpotlightController(this))
{
    setParent(parent);
    // Slots of one signal run in the order they were connected, so moving these connects changes
    // which part sees a new hub list first.
    connect(this, &LibraryRecommendedTabState::stateChanged, this, &LibraryRecommendedTabState::updateTvLayout);
    m_hubModel = followedRows<LibraryRecommendedTabState>(this, &LibraryRecommendedTabState::hubList,
                                                          &LibraryRecommendedTabState::stateChanged);
    // After the rows follow: a row made by this change attaches itself.
    connect(this, &LibraryRecommendedTabState::stateChanged, this, &LibraryRecommendedTabState::reattachHubSections);
}

LibraryRecommendedTabState::~LibraryRecommendedTabState()
{
    // Done here because virtual calls still reach this class's overrides and its members still
    // exist; in a base destructor neither would hold.
    unmount();
}

void LibraryRecommendedTabState::updateRecommendedWidget(LibraryRecommendedTab widget)
{
    // Kept apart from the base's widget because onNavigateUp is read from this copy. It is stored
    // first, so code run by the update already sees the new value.
    m_recommended = widget;
    updateWidget(std::move(widget));
}

void LibraryRecommendedTabState::dispose()
{
    m_firstHubFocusAskedAt.reset();
    LibraryRecommendedTabMixins::dispose();
}

void LibraryRecommendedTabState::didUpdateWidget(const BaseLibraryTab &old)
{
    const bool changed = old.library.globalKey() != library().globalKey();
    // An ask made for another library, or before the tab became inactive, must not pull the focus
    // later.
    if (changed || !widget().isActive)
        m_firstHubFocusAskedAt.reset();
    LibraryRecommendedTabMixins::didUpdateWidget(old);
    // Remembered positions belong to the old library's rows, so the new one starts with an empty
    // memory.
    if (changed)
        m_hubFocusMemory = std::make_unique<HubFocusMemory>();
}

void LibraryRecommendedTabState::reloadForNewLibrary()
{
    runDetached(loadItems(), QStringLiteral("Recommended load failed"));
}

QCoro::Task<> LibraryRecommendedTabState::loadItems()
{
    // A local of the coroutine frame, so the loader lives until the awaited transaction has ended.
    ItemLoader loader = [this] { return loadRecommendedHubs(); };
    co_await runLoadTransaction(loader);
}

QCoro::Task<QList<MediaHub>> LibraryRecommendedTabState::loadRecommendedHubs()
{
    // Stays 0 until hubList() is read again. A focus ask made meanwhile finds no first row and
    // waits, instead of landing on a row of the old hubs.
    m_hubKeyCount = 0;
    std::optional<QString> serverId;
    if (const std::optional<ServerId> parsed = ServerId::tryParse(library().serverId.value_or(QString())))
        serverId = parsed->value();
    std::shared_ptr<MediaServerClient> client = environment().clients().tryGetMediaClientForServer(serverId);
    // A server without a client is treated as having no hubs: the loader returns normally and
    // raises no error.
    if (!client)
        co_return QList<MediaHub>();
    // Copied because the tab may be given another library while the fetch is suspended. The copy
    // and the diagnostics, which the client fills through a pointer, both live in the coroutine
    // frame until the fetch returns.
    const MediaLibrary shown = library();
    HubFetchDiagnostics diagnostics;
    const LifeGuard::Token life = screenLife().token();
    QList<MediaHub> hubs = co_await life.guard(
            client->fetchLibraryHubs(shown.id, shown.kind, shown.name, hubItemCount, true, &diagnostics));
    // The client leaves out the hubs it failed to fetch. When that leaves
    // nothing to show, the tab shows the failure with its retry instead of
    // an empty page.
    const bool anyItems =
            std::any_of(hubs.cbegin(), hubs.cend(), [](const MediaHub &hub) { return !hub.items.isEmpty(); });
    // A partial failure is accepted: if one hub still has items, the list is shown despite the
    // flag. No items and no failure is a truly empty page and does not throw.
    if (diagnostics.failed && !anyItems)
        throw std::runtime_error("every hub of the library failed to load");
    co_return continueWatchingFirst(std::move(hubs));
}

// Only grows: a count of 3 after 5 leaves 5. loadRecommendedHubs() is what sets it back to 0.
void LibraryRecommendedTabState::ensureHubKeys(int count)
{
    m_hubKeyCount = std::max(m_hubKeyCount, count);
}

// Builds the rows' data for the model. Reading it also raises the hub key count, which lets
// focusAskedFirstHub() use row 0. "size" is the hub's own figure and "itemCount" the number of
// items held here, so the two can differ.
QVariantList LibraryRecommendedTabState::hubList() const
{
    const_cast<LibraryRecommendedTabState *>(this)->ensureHubKeys(int(items().size()));
    QVariantList out;
    for (const MediaHub &hub : items()) {
        out.append(QVariantMap{
                {QStringLiteral("hubKey"), hub.hubKey},
                {QStringLiteral("title"), hub.title},
                {QStringLiteral("size"), hub.size},
                {QStringLiteral("itemCount"), int(hub.items.size())},
                {QStringLiteral("isContinueWatching"), hub.isContinueWatchingHub()},
        });
    }
    return out;
}

// Flattens the hubs in order. An item shown in two hubs appears twice, so callers that act per
// item must drop duplicates themselves.
QList<MediaItem> LibraryRecommendedTabState::visibleItems() const
{
    QList<MediaItem> all;
    for (const MediaHub &hub : items())
        all.append(hub.items);
    return all;
}

// The TV rail takes the focus at once. Rows may not exist yet, so for them the time of the ask is
// stored before the first attempt, which reads it; the signal is sent whether or not that attempt
// succeeded.
void LibraryRecommendedTabState::focusFirstItem()
{
    if (m_tvRail && !items().isEmpty()) {
        m_tvRail->requestFocus();
        return;
    }
    if (items().isEmpty())
        return;
    m_firstHubFocusAskedAt = appClock().steadyMs();
    focusAskedFirstHub();
    Q_EMIT focusFirstHubRequested();
}

// The limit is exclusive: an ask exactly kFirstHubFocusWaitMs old has expired. Leaving the tab or
// unmounting ends it earlier.
bool LibraryRecommendedTabState::firstHubFocusStillWanted() const
{
    return m_firstHubFocusAskedAt && widget().isActive && isMounted()
            && appClock().steadyMs() - *m_firstHubFocusAskedAt < kFirstHubFocusWaitMs;
}

// The rows may be drawn after the ask (the view reads the hubs a frame after
// they load): the first row takes the focus once it is there, and its
// attachment asks again when it is not yet.
void LibraryRecommendedTabState::focusAskedFirstHub()
{
    if (!firstHubFocusStillWanted()) {
        m_firstHubFocusAskedAt.reset();
        return;
    }
    HubSectionState *first = m_hubKeyCount > 0 ? m_sections.value(0).data() : nullptr;
    // Returns without clearing the ask, so the attachment of row 0 can try again until the time
    // runs out.
    if (!first || first->totalEntryCount() == 0 || !first->hubFocusNode())
        return;
    // Cleared before the focus moves, so nothing set off by that move finds an ask still waiting.
    m_firstHubFocusAskedAt.reset();
    first->requestFocusAt(0);
}

// Binds a row's section to the hub at the same index. It runs again for the same section when the
// hubs change, so it must be repeatable: the slot is overwritten, the inputs are replaced as a
// whole, and the focus connection is unique, without which each reload would add one more call of
// onHubFocusChanged().
void LibraryRecommendedTabState::attachHubSection(int index, HubSectionState *section)
{
    if (index < 0 || index >= items().size() || !section)
        return;
    // Rows may attach in any order: if row 3 comes first, the list grows to 4 and slots 0 to 2
    // stay empty.
    if (m_sections.size() <= index)
        m_sections.resize(index + 1);
    m_sections[index] = section;
    const MediaHub &shown = items().at(index);
    const LifeGuard::Token life = this->screenLife().token();
    HubSectionInputs inputs;
    inputs.hub = shown;
    inputs.focusMemory = m_hubFocusMemory.get();
    inputs.cards = environment().cardEnvironment();
    inputs.navigation = environment().browseNavigation();
    inputs.onRefresh = [this, life](const MediaItem &item) {
        if (life.alive())
            runDetached(updateItem(item), QStringLiteral("Recommended item refresh failed"));
    };
    // Taking an item out of this hub changes which items it holds, so the whole list is loaded
    // again instead of refreshing one item.
    if (shown.isContinueWatchingHub()) {
        inputs.onRemoveFromContinueWatching = [this, life] {
            if (life.alive())
                runDetached(loadItems(), QStringLiteral("Recommended reload failed"));
        };
    }
    inputs.isInContinueWatching = shown.isContinueWatchingHub();
    // The row count and the target section are looked up when the key arrives, so rows attached
    // later can be reached. A row whose section is missing is not given the focus.
    inputs.onVerticalNavigation = [this, life, index](bool up) -> std::optional<bool> {
        if (!life.alive())
            return std::nullopt;
        return navigateVerticalHubRows(VerticalHubStep{.rowCount = int(items().size()),
                                                       .currentIndex = index,
                                                       .up = up,
                                                       .focusRow =
                                                               [this](int row) {
                                                                   if (HubSectionState *target = m_sections.value(row))
                                                                       target->requestFocusFromMemory();
                                                               },
                                                       .propagateTopBoundary = true});
    };
    if (index == 0)
        inputs.onNavigateUp = [this, life] {
            if (life.alive() && widget().onBack)
                widget().onBack();
        };
    inputs.onNavigateLeft = [this, life] {
        if (life.alive())
            environment().focusSidebar();
    };
    inputs.onBack = [this, life] {
        if (life.alive() && widget().onBack)
            widget().onBack();
    };
    section->setInputs(std::move(inputs));
    // A row that takes the focus by any way ends a waiting ask.
    if (FocusNode *node = section->hubFocusNode())
        connect(node, &FocusNode::hasFocusChanged, this, &LibraryRecommendedTabState::onHubFocusChanged,
                Qt::UniqueConnection);
    // Comes after setInputs(), because the attempt needs the row to know its entries.
    if (index == 0 && m_firstHubFocusAskedAt)
        focusAskedFirstHub();
}

void LibraryRecommendedTabState::onHubFocusChanged(bool hasFocus)
{
    if (hasFocus)
        m_firstHubFocusAskedAt.reset();
}

void LibraryRecommendedTabState::reattachHubSections()
{
    const QList<MediaHub> &hubs = items();
    // The lists share their data implicitly, so equal address and size mean the same unedited
    // list. Holding m_attachedHubs keeps that buffer alive, so a new list cannot reuse its
    // address, and an edit elsewhere must detach to a new one. This skips the state changes that
    // left the hubs alone.
    if (hubs.constData() == m_attachedHubs.constData() && hubs.size() == m_attachedHubs.size())
        return;
    m_attachedHubs = hubs;
    // Rows beyond the new hub count are skipped, as they have no hub to bind. The index is always
    // inside m_sections, so attaching does not resize the list during the loop.
    for (qsizetype i = 0; i < m_sections.size() && i < hubs.size(); ++i)
        if (HubSectionState *section = m_sections.at(i))
            attachHubSection(int(i), section);
}

void LibraryRecommendedTabState::attachTvRail(TvBrowseRailState *rail)
{
    m_tvRail = rail;
    // Forgets what the previous rail was fed; otherwise a new rail would get no inputs while the
    // hubs stay the same.
    m_tvRailHubs.reset();
    updateTvLayout();
}

void LibraryRecommendedTabState::attachSpotlight(TvSpotlightScaffoldState *spotlight)
{
    m_spotlight = spotlight;
    updateTvLayout();
}

// Runs on every state change and on each attachment. The spotlight gets fresh inputs each time,
// the rail only when the hub list is another one.
void LibraryRecommendedTabState::updateTvLayout()
{
    if (!isTv() || (!m_tvRail && !m_spotlight))
        return;
    const QList<MediaHub> &hubs = items();
    MediaCardEnvironment *cards = environment().cardEnvironment();
    if (m_spotlight)
        m_spotlight->setInputs(
                TvSpotlightScaffoldInputs{.hubs = hubs,
                                          .controller = m_spotlightController,
                                          .cardSettings = cards ? std::optional(cards->settings()) : std::nullopt,
                                          .cornerBackdrop = environment().tvCornerSpotlightBackdrop()});
    // An unset m_tvRailHubs means this rail was never fed, which differs from having been fed an
    // empty list. The held copy makes the address comparison reliable, as in
    // reattachHubSections().
    if (!m_tvRail || (m_tvRailHubs && m_tvRailHubs->constData() == hubs.constData()))
        return;
    // Stored before setInputs(), so a nested call of this method does not feed the rail twice.
    m_tvRailHubs = hubs;
    const LifeGuard::Token life = this->screenLife().token();
    TvBrowseRailInputs inputs;
    inputs.hubs = hubs;
    inputs.focusMemory = m_hubFocusMemory.get();
    inputs.navigation = environment().browseNavigation();
    inputs.cards = cards;
    inputs.iconForHub = [](const MediaHub &hub, int) { return hubIconFor(hub).glyph; };
    inputs.onFocusedItemChanged = [this, life](const MediaHub &, const MediaItem &item) {
        if (life.alive())
            m_spotlightController->select(item);
    };
    inputs.onItemUpdated = [this, life](const MediaItem &item) {
        if (life.alive())
            runDetached(updateItem(item), QStringLiteral("Recommended item refresh failed"));
    };
    inputs.isContinueWatchingHub = [](const MediaHub &hub) { return hub.isContinueWatchingHub(); };
    inputs.onNavigateUp = [this, life] {
        if (life.alive())
            navigateUpFromFirstRow();
    };
    inputs.onNavigateLeft = [this, life] {
        if (life.alive())
            navigateToSidebar();
    };
    inputs.onBack = [this, life] {
        if (life.alive() && widget().onBack)
            widget().onBack();
    };
    m_tvRail->setInputs(std::move(inputs));
}

QString LibraryRecommendedTabState::errorContext() const
{
    return texts().libraries()->tabs()->recommended();
}

QString LibraryRecommendedTabState::emptyMessage() const
{
    return texts().libraries()->noRecommendations();
}

IconGlyph LibraryRecommendedTabState::emptyIconGlyph() const
{
    return IconGlyph{0xE838};
}

// Uses onBack only when no upward handler was given; with neither, the key has no effect here.
void LibraryRecommendedTabState::navigateUpFromFirstRow()
{
    if (m_recommended.onNavigateUp)
        m_recommended.onNavigateUp();
    else if (widget().onBack)
        widget().onBack();
}

void LibraryRecommendedTabState::navigateToSidebar()
{
    environment().focusSidebar();
}

// Replaces the first match in each hub, so an item shown in several hubs changes in all of them.
// The hub's size is passed on as it was, since the number of items stays the same. The edit works
// on a detached list, and its new data address is what makes the rows and the rail take the
// change.
void LibraryRecommendedTabState::updateItemInLists(const QString &globalKey, const MediaItem &fresh)
{
    QList<MediaHub> hubs = items();
    bool changed = false;
    for (MediaHub &hub : hubs) {
        const QList<MediaItem> &current = hub.items;
        const auto found = std::find_if(current.cbegin(), current.cend(),
                                        [&globalKey](const MediaItem &i) { return i.globalKey() == globalKey; });
        if (found == current.cend())
            continue;
        const qsizetype at = found - current.cbegin();
        QList<MediaItem> list = current;
        list[at] = fresh;
        hub = hub.copyWith(std::move(list), hub.size);
        changed = true;
    }
    if (changed)
        setState([this, &hubs] { setItemsField(std::move(hubs)); });
}

// Drops the items matching itemTest from the hubs matching hubTest. A hub that loses items gets
// the number left as its size: size 20 with 12 items held becomes 11 after one removal. A hub that
// loses none keeps its size, and one left empty stays in the list.
void LibraryRecommendedTabState::removeItemsFromHubs(const std::function<bool(const MediaHub &)> &hubTest,
                                                     const std::function<bool(const MediaItem &)> &itemTest)
{
    QList<MediaHub> hubs = items();
    bool changed = false;
    for (MediaHub &hub : hubs) {
        if (!hubTest(hub))
            continue;
        QList<MediaItem> kept;
        for (const MediaItem &item : hub.items) {
            if (!itemTest(item))
                kept.append(item);
        }
        if (kept.size() == hub.items.size())
            continue;
        // Read before the move: arguments are evaluated in no fixed order, so kept could already
        // be empty if its size were taken in the call.
        const int size = int(kept.size());
        hub = hub.copyWith(std::move(kept), size);
        changed = true;
    }
    if (changed)
        setState([this, &hubs] { setItemsField(std::move(hubs)); });
}

WatchStateNotifier &LibraryRecommendedTabState::watchStateNotifier()
{
    return environment().watchStateNotifier();
}

DeletionNotifier &LibraryRecommendedTabState::deletionNotifier()
{
    return environment().deletionNotifier();
}

const ProviderExtensions *LibraryRecommendedTabState::itemClientLookup() const
{
    return &environment().clients();
}

std::optional<QSet<QString>> LibraryRecommendedTabState::watchedIds() const
{
    return hierarchicalEventIds(visibleItems());
}

std::optional<QSet<QString>> LibraryRecommendedTabState::watchedGlobalKeys() const
{
    return hierarchicalEventGlobalKeys(visibleItems(), library().serverId);
}

std::optional<QString> LibraryRecommendedTabState::watchStateServerId() const
{
    // An empty id counts as no server, the same as a missing one.
    if (library().serverId && !library().serverId->isEmpty())
        return library().serverId;
    return std::nullopt;
}

void LibraryRecommendedTabState::onWatchStateChanged(const WatchStateEvent &event)
{
    switch (event.changeType) {
    case WatchStateChangeType::progressUpdate:
        return;
    case WatchStateChangeType::removedFromContinueWatching: {
        const QString id = event.itemId;
        // Removed locally first, so the item disappears without waiting for the reload. Other hubs
        // showing the same item keep it.
        removeItemsFromHubs([](const MediaHub &hub) { return hub.isContinueWatchingHub(); },
                            [&id](const MediaItem &item) { return item.id() == id; });
        runDetached(loadItems(), QStringLiteral("Recommended reload failed"));
        return;
    }
    case WatchStateChangeType::watched:
    case WatchStateChangeType::unwatched: {
        // The item's parents are included because their cards may show watch state too. Marking an
        // episode refreshes the cards of that episode, its season and its show where they are
        // visible.
        QSet<QString> ids(event.parents.begin(), event.parents.end());
        ids.insert(event.itemId);
        QSet<QString> seen;
        QList<MediaItem> refetch;
        for (const MediaItem &item : visibleItems()) {
            // Checked by global key, so an item shown in two hubs is fetched once, while equal ids
            // from different servers count as separate items.
            if (ids.contains(item.id()) && !seen.contains(item.globalKey())) {
                seen.insert(item.globalKey());
                refetch.append(item);
            }
        }
        for (const MediaItem &item : refetch)
            runDetached(updateItem(item), QStringLiteral("Recommended item refresh failed"));
        return;
    }
    }
}

void LibraryRecommendedTabState::onDeletionEvent(const DeletionEvent &event)
{
    // Removing a download leaves the library's own items, and so the hubs, unchanged.
    if (event.isDownloadOnly)
        return;
    const QString id = event.itemId;
    removeItemsFromHubs([](const MediaHub &) { return true; },
                        [&id](const MediaItem &item) {
                            // Covers two levels of descendants: deleting a show also drops its
                            // seasons through parentId and its episodes through grandparentId. The
                            // reload that follows replaces the shortened hubs with the server's
                            // current ones.
                            return item.id() == id || item.parentId() == id || item.grandparentId() == id;
                        });
    runDetached(loadItems(), QStringLiteral("Recommended reload failed"));
}

} // namespace zorvan
