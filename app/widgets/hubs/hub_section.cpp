/*
 * Runs one hub row: it keeps the host's inputs, derives the card sizes from them, hands out card
 * view models and moves a single focused index. The first setInputs leads to start once the QML
 * component is complete; later calls compare old and new inputs in didUpdateInputs. Both end in
 * layoutRow, which raises the card revision so that the cards come back to cardFor. Keys, taps and
 * restored focus all work through m_focusedIndex, which has to be set before scrolling or
 * activation, since those steps read it.
 */
#include "app/widgets/hubs/hub_section.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_memory.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/keys/key_classification.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/grid_size_calculator.h"
#include "app/utils/layout_constants.h"
#include "app/utils/scroll_utils.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/cards/rank_numeral.h"
#include "app/widgets/hubs/browse_navigation.h"

#include <QPropertyAnimation>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

namespace {

constexpr int verticalRevealMs = 200;
// Where the row lands in the enclosing vertical scroll when it takes focus.
constexpr double verticalRevealAlignment = 0.3;

} // namespace

HubSectionState::HubSectionState(QQuickItem *parent) : QQuickItem(parent) {}

// The focus callbacks and the input mode handler capture this row, so both are cut here, while the
// members they use still exist. Qt's own disconnect in the QObject destructor would come after
// those members are gone.
HubSectionState::~HubSectionState()
{
    m_focus.unmount();
    disconnect(m_inputModeConnection);
}

// Inputs may arrive before or after completion. Whichever comes second calls start.
void HubSectionState::componentComplete()
{
    QQuickItem::componentComplete();
    if (m_hasInputs)
        start();
}

// The first call only stores the inputs and starts the row if it can. Later calls keep the old
// inputs for comparison. A row that is not mounted yet needs no comparison, as start reads the
// current inputs.
void HubSectionState::setInputs(HubSectionInputs inputs)
{
    if (!m_hasInputs) {
        m_inputs = std::move(inputs);
        m_hasInputs = true;
        followCards();
        // A row made by QML starts once its component is complete.
        if (isComponentComplete())
            start();
        return;
    }
    HubSectionInputs old = std::exchange(m_inputs, std::move(inputs));
    // Goes before didUpdateInputs, whose layout uses the density and poster mode taken from the
    // cards' settings.
    if (old.cards != m_inputs.cards)
        followCards();
    if (m_focus.isMounted())
        didUpdateInputs(old);
}

void HubSectionState::start()
{
    // Makes a second call harmless, so the focus node is mounted only once.
    if (m_focus.isMounted())
        return;
    // Attached here, once the QML engine has given the item its data.
    m_focus.mount(
            QStringLiteral("hub_") + m_inputs.hub.hubKey, [this](const AppKeyEvent &event) { return handleKey(event); },
            [this](bool) { Q_EMIT hasFocusNowChanged(); });
    // Without a focus manager there is no frame source, so no scheduler is made; cardFor checks
    // for both.
    if (FocusManager *manager = m_focus.focusManager())
        m_skeletonUpgrade =
                std::make_unique<SkeletonUpgradeScheduler>(manager->frames(), [this] { bumpCardRevision(); });
    layoutRow();
    listenToInputMode();
    m_lastEntryCount = entryCount();
    Q_EMIT hubChanged();
    Q_EMIT entryCountChanged();
}

void HubSectionState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A change of window may change which focus manager applies, so the connection is made anew.
    if (change == ItemSceneChange)
        listenToInputMode();
}

// Can be called repeatedly: the old connection is dropped first, otherwise one mode change would
// be handled several times. Without a manager the row counts as being in pointer mode.
void HubSectionState::listenToInputMode()
{
    disconnect(m_inputModeConnection);
    if (FocusManager *manager = m_focus.focusManager()) {
        m_inputModeConnection = connect(&manager->inputMode(), &InputModeTracker::modeChanged, this, [this] {
            Q_EMIT keyboardModeChanged();
            // The keyboard mode is part of the card dependencies, so the cards have to ask again
            // after a switch.
            bumpCardRevision();
            // The mode decides whether View All is listed: a hub with 10 items and more to load
            // has 10 entries for the pointer and 11 for the keyboard. m_lastEntryCount keeps the
            // signal to real changes.
            const int count = entryCount();
            if (count != m_lastEntryCount) {
                m_lastEntryCount = count;
                Q_EMIT entryCountChanged();
            }
        });
    }
    // The manager found now may be in another mode than the last one, and no modeChanged signal
    // would report that.
    const int count = entryCount();
    if (count != m_lastEntryCount) {
        m_lastEntryCount = count;
        Q_EMIT entryCountChanged();
    }
}

bool HubSectionState::isKeyboardMode() const
{
    FocusManager *manager = m_focus.focusManager();
    return manager && manager->inputMode().isKeyboardMode();
}

int HubSectionState::entryCount() const
{
    return isKeyboardMode() ? totalEntryCount() : itemCount();
}

bool HubSectionState::hasFocusNow() const
{
    return m_focus.hasFocus();
}

// The server id keeps equal hub keys of two servers apart: server "a" with hub "top" gives
// "a:top", and without a server the key is just "top".
QString HubSectionState::focusMemoryKey() const
{
    const std::optional<QString> &serverId = m_inputs.hub.serverId;
    return serverId ? *serverId + QLatin1Char(':') + m_inputs.hub.hubKey : m_inputs.hub.hubKey;
}

double HubSectionState::leadingPadding() const
{
    if (m_inputs.embedded)
        return 0;
    return m_tv ? 56 : 12;
}

void HubSectionState::setRow(QQuickItem *row)
{
    if (row == m_row)
        return;
    m_row = row;
    Q_EMIT rowChanged();
}

void HubSectionState::setItemExtent(double extent)
{
    if (extent == m_itemExtent)
        return;
    m_itemExtent = extent;
    Q_EMIT itemExtentChanged();
}

void HubSectionState::setTv(bool tv)
{
    if (tv == m_tv)
        return;
    m_tv = tv;
    Q_EMIT tvChanged();
}

QString HubSectionState::itemTitle(int index) const
{
    return index >= 0 && index < itemCount() ? m_inputs.hub.items[index].displayTitle() : QString();
}

void HubSectionState::registerEntry(int index, QQuickItem *entry)
{
    m_itemKeys.insert(index, entry);
}

void HubSectionState::registerCard(int index, QQuickItem *card)
{
    m_cardKeys.insert(index, card);
}

// ---- the row's sizes ----

void HubSectionState::setAvailableWidth(double width)
{
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    layoutRow();
}

void HubSectionState::setWindowSize(QSizeF size)
{
    if (size == m_windowSize)
        return;
    m_windowSize = size;
    layoutRow();
}

void HubSectionState::setDensity(int density)
{
    if (density == m_density)
        return;
    m_density = density;
    layoutRow();
}

void HubSectionState::setEpisodePosterModeIndex(int mode)
{
    const auto next = EpisodePosterMode(std::clamp(mode, 0, int(EpisodePosterMode::episodeThumbnail)));
    if (next == m_settingMode)
        return;
    m_settingMode = next;
    layoutRow();
}

// Takes density and poster mode from the cards' settings, with the density held to 1 to 5. When
// `changed` is false nothing is laid out here, because the start or didUpdateInputs that follows
// does it.
void HubSectionState::followCards()
{
    followCardSettings(m_inputs.cards, this, m_cardSettings, [this](const MediaCardSettings &settings, bool changed) {
        const int density = std::clamp(settings.libraryDensity, 1, 5);
        if (density == m_density && settings.episodePosterMode == m_settingMode)
            return;
        m_density = density;
        m_settingMode = settings.episodePosterMode;
        if (changed && m_focus.isMounted())
            layoutRow();
    });
}

// Reads the artwork height from m_layout, so layoutRow has to store its new sizes before calling
// this.
double HubSectionState::rankInsetFor(int rank) const
{
    return RankNumeral::insetFor(rank, m_layout.artworkHeight);
}

// Recomputes every size of the row from its inputs, width, window and settings, then tells the
// cards to ask again. A change to anything it reads takes effect only when it runs.
void HubSectionState::layoutRow()
{
    const EpisodePosterMode mode = posterMode();
    const double width = m_availableWidth;
    RowLayout layout;
    if (m_tv && m_inputs.cardSizing == HubCardSizing::shelf) {
        // A 1920 wide row with 56 of padding on each side has 1808 usable; a density factor of 0.5
        // divides that by 6, about 301. The lower bound of 1 keeps the width positive before the
        // row has been given a size.
        const double usable = std::max(width - 2 * leadingPadding(), 1.0);
        layout.cardWidth = std::clamp(usable / (7 - 2 * LibraryDensity::factor(m_density)), 210.0, 340.0);
    } else {
        layout.cardWidth = GridSizeCalculator::getCellWidth({.windowSize = m_windowSize}, m_density, width);
    }
    bool anyWide = false;
    bool anyNarrow = false;
    // An empty hub does not count as all square, so it gets the tall artwork ratio below.
    bool allSquare = !m_inputs.hub.items.isEmpty();
    for (const MediaItem &item : m_inputs.hub.items) {
        if (item.usesWideAspectRatio(mode))
            anyWide = true;
        else
            anyNarrow = true;
        if (item.cardShape(mode) != CardShape::square)
            allSquare = false;
    }
    layout.mixed = anyWide && anyNarrow;
    layout.wideRow = mode == EpisodePosterMode::episodeThumbnail && anyWide;
    layout.allSquare = allSquare;
    // Widened before the artwork height is derived. A 200 wide cell becomes 300, so the artwork is
    // 294 * 0.5625 = 165.375 high. In a row that is neither wide nor all square, 200 gives 194 *
    // 1.5 = 291.
    if (layout.wideRow)
        layout.cardWidth *= 1.5;
    layout.artworkHeight = layout.cardWidth - 6;
    if (layout.wideRow)
        layout.artworkHeight *= 0.5625;
    else if (!allSquare)
        layout.artworkHeight *= 1.5;
    layout.overlayTitles = !m_tv && m_inputs.isInContinueWatching && layout.wideRow;
    layout.entryHeight = layout.artworkHeight + (m_tv ? 48 : layout.overlayTitles ? 6 : 40);
    // Stored first because rankInsetFor reads the artwork height from m_layout; the local copy is
    // then refreshed so the extent below includes the inset.
    m_layout = layout;
    m_layout.firstRankInset = m_inputs.hub.isRanked ? rankInsetFor(1) : 0;
    layout = m_layout;
    // An unranked 200 wide card off TV gives 200 + 0 + 5 + 8 = 213.
    setItemExtent(layout.cardWidth + layout.firstRankInset + 5 + 2 * spacing());
    Q_EMIT layoutChanged();
    bumpCardRevision();
}

void HubSectionState::bumpCardRevision()
{
    ++m_cardRevision;
    Q_EMIT cardRevisionChanged();
}

int HubSectionState::rankAt(int index) const
{
    return m_inputs.hub.isRanked && index >= 0 && index < itemCount() ? index + 1 : 0;
}

double HubSectionState::rankInsetAt(int index) const
{
    const int rank = rankAt(index);
    return rank > 0 ? rankInsetFor(rank) : 0;
}

// Collects the values a built card is checked against in the memo. The width covers the first card
// only, but the insets of the other ranks depend on just the rank and the artwork height, which is
// listed too.
HubSectionState::CardDependencies HubSectionState::cardDependencies() const
{
    return {.firstCardWidth = m_layout.cardWidth + m_layout.firstRankInset,
            .artworkHeight = m_layout.artworkHeight,
            .wideRow = m_layout.wideRow,
            .mixed = m_layout.mixed,
            .mode = posterMode(),
            .keyboardMode = isKeyboardMode(),
            .embedded = m_inputs.embedded,
            .isInContinueWatching = m_inputs.isInContinueWatching,
            .playDirectly = m_inputs.playDirectly};
}

// Looks in the memo first, then asks the frame budget, and only then builds. The View All index
// lies past the items and so yields null, as does a row without a card environment.
MediaCardState *HubSectionState::cardFor(int index, QQuickItem *entry)
{
    if (index < 0 || index >= itemCount() || !m_inputs.cards)
        return nullptr;
    const MediaItem &item = m_inputs.hub.items[index];
    const CardDependencies dependencies = cardDependencies();
    if (const auto built = m_cardMemo.tryGet(index, item, dependencies))
        return built->get();
    FocusManager *manager = m_focus.focusManager();
    // The order of the tests matters: tryTake comes last, so a slot is used up only for a pointer
    // user whose row is scrolling.
    if (manager && !dependencies.keyboardMode && CardInflationBudget::isScrollingContext(entry)
        && !CardInflationBudget::tryTake(manager->frames())) {
        // Asks for a later revision bump; without it the skeleton would have no prompt to ask
        // again.
        if (m_skeletonUpgrade)
            m_skeletonUpgrade->scheduleSkeletonUpgrade();
        return nullptr;
    }
    // Kept so that a smaller size after the build shows that the memo started over.
    const int before = m_cardMemo.size();
    const std::shared_ptr<MediaCardState> card = m_cardMemo.widgetFor(
            index, item,
            [this, index] {
                ++m_fullCardBuilds;
                return makeCard(index);
            },
            dependencies);
    // A full memo starts over: the cards still shown ask again after this turn
    // (their old view models are deleted only later).
    if (m_cardMemo.size() < before)
        QMetaObject::invokeMethod(this, &HubSectionState::bumpCardRevision, Qt::QueuedConnection);
    return card.get();
}

// Turns one item and the current layout into a view model. Whatever is read here is frozen into
// the card, so a new dependency also belongs in CardDependencies or needs the memo cleared when it
// changes.
std::shared_ptr<MediaCardState> HubSectionState::makeCard(int index)
{
    const MediaItem &item = m_inputs.hub.items[index];
    // Cards are deleted in a later turn and may outlive the row, so their callbacks hold a guarded
    // pointer rather than this.
    QPointer<HubSectionState> self(this);
    MediaCardConfig config;
    config.item = item;
    // The inset is added to the width so that a rank numeral takes no room from the artwork.
    config.width = m_layout.cardWidth + rankInsetAt(index);
    config.height = m_layout.artworkHeight;
    config.onRefresh = m_inputs.onRefresh;
    config.onRemoveFromContinueWatching = m_inputs.onRemoveFromContinueWatching;
    if (m_inputs.onItemTap) {
        // Captures the item and the host's callback by value, so the tap still reaches the host
        // when the row is gone. Without a host callback onTap stays unset.
        config.onTap = [self, index, item, tap = m_inputs.onItemTap] {
            if (self)
                self->onItemTapped(index);
            tap(item);
        };
    }
    if (m_inputs.onItemLongPress) {
        config.onLongPress = [self, index, item, longPress = m_inputs.onItemLongPress] {
            if (self)
                self->onItemTapped(index);
            longPress(item);
        };
    }
    config.forceGridMode = true;
    config.isInContinueWatching = m_inputs.isInContinueWatching;
    config.playDirectly = m_inputs.playDirectly;
    config.mixedHubContext = m_layout.mixed;
    config.episodePosterMode = posterMode();
    config.largeTitleStyle = !m_tv;
    config.overlayTitle = m_layout.overlayTitles;
    if (!m_tv)
        config.imageRadius = 12;
    if (const int rank = rankAt(index); rank > 0) {
        config.rank = rank;
        config.rankInset = rankInsetFor(rank);
    }
    auto *card = new MediaCardState(*m_inputs.cards, std::move(config));
    // The row owns it, not the QML that borrows it through cardFor.
    QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
    // Deleted in a later turn, so a card still drawn over it lets go first.
    return std::shared_ptr<MediaCardState>(card, [](MediaCardState *dropped) { dropped->deleteLater(); });
}

// ---- focus ----

void HubSectionState::setFocusedIndex(int index)
{
    // Changes the index alone; remembering, scrolling and requesting focus are left to the
    // callers.
    if (index == m_focusedIndex)
        return;
    m_focusedIndex = index;
    Q_EMIT focusedIndexChanged();
}

void HubSectionState::rememberFocus()
{
    if (m_inputs.focusMemory)
        m_inputs.focusMemory->setForHub(focusMemoryKey(), m_focusedIndex);
}

void HubSectionState::requestFocusFromMemory()
{
    // Without a focus memory the row starts at its first entry.
    const int index = m_inputs.focusMemory ? m_inputs.focusMemory->getForHub(focusMemoryKey(), totalEntryCount()) : 0;
    requestFocusAt(index);
}

void HubSectionState::requestFocusAt(int index)
{
    if (totalEntryCount() == 0)
        return;
    onItemTapped(index);
    // Waits for the frame so that the vertical position is measured after pending layout work.
    m_focus.afterFrame([this] { scrollIntoVerticalView(); });
}

// Clamps to all entries including View All: with 10 items and more to load, index 25 becomes 10.
// An empty row takes no focus.
void HubSectionState::onItemTapped(int index)
{
    const int total = totalEntryCount();
    if (total == 0)
        return;
    setFocusedIndex(std::clamp(index, 0, total - 1));
    rememberFocus();
    scrollToIndex(m_focusedIndex);
    if (FocusNode *node = m_focus.node())
        node->requestFocus();
}

// Scrolls the nearest enclosing flickable that is not marked horizontal, and no other beyond it.
// One without an orientation property is taken as vertical.
void HubSectionState::scrollIntoVerticalView()
{
    for (QQuickItem *flickable : enclosingFlickables(this)) {
        if (flickable == m_row)
            continue;
        const QVariant orientation = flickable->property("orientation");
        if (orientation.isValid() && orientation.toInt() == Qt::Horizontal)
            continue;
        auto *content = qvariant_cast<QQuickItem *>(flickable->property("contentItem"));
        if (!content)
            return;
        // Measured in the content item, so the result does not depend on the current scroll
        // offset.
        const double top = mapToItem(content, QPointF(0, 0)).y();
        const double viewport = flickable->height();
        const double originY = flickable->property("originY").toDouble();
        // Content shorter than the viewport would put the end before the origin; the outer max
        // keeps the clamp range valid.
        const double max = std::max(originY, originY + flickable->property("contentHeight").toDouble() - viewport);
        // With a viewport of 1000 and the row at 1500 the target is 1200, leaving the row 300
        // below the top edge. If the content is only 1800 high, the target stops at 800.
        const double target = std::clamp(top - verticalRevealAlignment * viewport, originY, max);
        // No start value is set, so the animation begins at the current offset.
        auto *animation = new QPropertyAnimation(flickable, "contentY", flickable);
        animation->setDuration(verticalRevealMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
}

// Works in two steps: a jump or glide by the estimated extent brings the entry near, then the real
// item is centred. The list may create that item only after the first step, so it is looked up by
// index when needed.
void HubSectionState::scrollToIndex(int index, bool animate)
{
    if (!m_row)
        return;
    if (m_itemExtent > 0)
        scrollListToIndex(m_row, index, m_itemExtent, leadingPadding(), animate);
    if (index < 0 || index >= entryCount())
        return;
    QPointer<HubSectionState> self(this);
    scrollChildToHorizontalCenter(
            m_row, [self, index]() -> QQuickItem * { return self ? self->m_itemKeys.value(index).data() : nullptr; },
            animate,
            [self, index] {
                // Gives up centring once the focus has moved on or the entry is gone. Callers
                // therefore set m_focusedIndex before scrolling.
                return self && self->m_focus.isMounted() && self->m_focusedIndex == index && index < self->entryCount();
            });
}

// ---- keys ----

KeyResult HubSectionState::handleKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    // Select and Back come first and also see key releases; an empty result means the key is
    // neither, and handling goes on below.
    if (const std::optional<KeyResult> result = m_focus.handleSelectOrBack(
                event, m_inputs.onBack, [this] { showContextMenuForCurrentItem(); },
                [this] { runDetached(activateCurrentItem(), QStringLiteral("Opening a hub item failed")); }))
        return *result;
    if (event.isUp())
        return KeyResult::ignored;
    const int total = entryCount();
    if (total == 0)
        return KeyResult::ignored;
    if (isLeftKey(key)) {
        // The key counts as handled even without a callback, so Left at the first entry does not
        // travel further. Right at the last entry is swallowed in the same way.
        if (m_focusedIndex <= 0) {
            if (m_inputs.onNavigateLeft)
                m_inputs.onNavigateLeft();
            return KeyResult::handled;
        }
        setFocusedIndex(m_focusedIndex - 1);
    } else if (isRightKey(key)) {
        if (m_focusedIndex >= total - 1)
            return KeyResult::handled;
        setFocusedIndex(m_focusedIndex + 1);
    } else if (isUpKey(key)) {
        std::optional<bool> moved;
        if (m_inputs.onVerticalNavigation)
            moved = m_inputs.onVerticalNavigation(true);
        // Both no answer and false lead to onNavigateUp; only true means that the host has already
        // moved the focus. Down has no such fallback.
        if (moved != true && m_inputs.onNavigateUp)
            m_inputs.onNavigateUp();
        return KeyResult::handled;
    } else if (isDownKey(key)) {
        if (m_inputs.onVerticalNavigation)
            m_inputs.onVerticalNavigation(false);
        return KeyResult::handled;
    } else if (isContextMenuKey(key)) {
        showContextMenuForCurrentItem();
        return KeyResult::handled;
    } else {
        return KeyResult::ignored;
    }
    // Only a Left or Right that moved the index gets here.
    rememberFocus();
    scrollToIndex(m_focusedIndex);
    return KeyResult::handled;
}

// ---- activation ----

void HubSectionState::openViewAll()
{
    if (!m_inputs.navigation)
        return;
    HubDetailRequest request{.hub = m_inputs.hub,
                             .loadAll = m_inputs.loadAllItems,
                             .isContinueWatchingHub = m_inputs.isInContinueWatching,
                             .usesContinueWatchingAction = m_inputs.playDirectly,
                             .onRefresh = m_inputs.onRemoveFromContinueWatching};
    m_inputs.navigation->openHubDetail(this, std::move(request));
}

void HubSectionState::openViewAllAt(int index)
{
    onItemTapped(index);
    if (hasMore())
        openViewAll();
}

// Acts on the entry focused at the time of the call. View All comes first, then the host's
// onItemTap, and navigation only when there is no such callback.
QCoro::Task<> HubSectionState::activateCurrentItem()
{
    const int index = m_focusedIndex;
    if (index == itemCount() && hasMore()) {
        openViewAll();
        co_return;
    }
    if (index < 0 || index >= itemCount())
        co_return;
    // Copied because the inputs, and the list with them, may be replaced while the navigation is
    // awaited.
    const MediaItem item = m_inputs.hub.items[index];
    if (m_inputs.onItemTap) {
        // A copy stays alive even if the host replaces the inputs from inside the callback.
        const auto tap = m_inputs.onItemTap;
        tap(item);
        co_return;
    }
    if (!m_inputs.navigation)
        co_return;
    MediaNavigationOptions options{.onRefresh = m_inputs.onRefresh, .playDirectly = m_inputs.playDirectly};
    co_await m_inputs.navigation->navigateToMediaItem(this, item, std::move(options));
}

void HubSectionState::tapItem(int index)
{
    // Focus comes first, because activation reads m_focusedIndex rather than taking an index.
    onItemTapped(index);
    runDetached(activateCurrentItem(), QStringLiteral("Opening a hub item failed"));
}

void HubSectionState::longPressItem(int index)
{
    onItemTapped(index);
    showContextMenuForCurrentItem();
}

void HubSectionState::showContextMenuForCurrentItem()
{
    const int index = m_focusedIndex;
    // The View All entry has no item, so it gets no menu.
    if (index < 0 || index >= itemCount())
        return;
    if (m_inputs.onItemLongPress) {
        const auto longPress = m_inputs.onItemLongPress;
        longPress(m_inputs.hub.items[index]);
        return;
    }
    if (QQuickItem *card = m_cardKeys.value(index))
        QMetaObject::invokeMethod(card, "showContextMenu");
}

// ---- updates ----

void HubSectionState::didUpdateInputs(const HubSectionInputs &old)
{
    // Runs after m_inputs has been replaced. Stale items and cards go first, then the focus is
    // settled, and the layout and signals come last, so listeners find a consistent row.
    const bool sameHub = old.hub.hubKey == m_inputs.hub.hubKey;
    const bool shapeChanged = old.hub.items.size() != m_inputs.hub.items.size() || old.hub.more != m_inputs.hub.more;
    if (!sameHub) {
        m_itemKeys.clear();
        m_cardKeys.clear();
    } else if (shapeChanged) {
        // Entries and cards have different limits because View All has an entry but no card: with
        // 6 items and more to load, entry 6 stays registered while card 6 is dropped.
        const int total = totalEntryCount();
        const int items = itemCount();
        m_itemKeys.removeIf([total](const auto &entry) { return entry.key() >= total; });
        m_cardKeys.removeIf([items](const auto &entry) { return entry.key() >= items; });
    }
    // Compares the lists' shared storage instead of their contents. This is cheap, but an equal
    // list in new storage also clears the memo.
    if (old.hub.items.constData() != m_inputs.hub.items.constData())
        m_cardMemo.clear();
    // Before the clamp below, since the old index is needed to find the focused item in the old
    // list. Another hub keeps the position, not the item.
    if (sameHub)
        followFocusedItem(old.hub.items);
    // Focus 9 in a row that shrinks to 6 entries becomes 5; an empty row falls back to 0.
    if (shapeChanged && m_focusedIndex > totalEntryCount() - 1)
        setFocusedIndex(std::max(totalEntryCount() - 1, 0));
    // Functions cannot be compared, so only their presence is: makeCard wires a callback only if
    // the host gives one.
    if (old.cards != m_inputs.cards || old.onItemTap.operator bool() != m_inputs.onItemTap.operator bool()
        || old.onItemLongPress.operator bool() != m_inputs.onItemLongPress.operator bool())
        m_cardMemo.clear();
    if (FocusNode *node = m_focus.node())
        node->setDebugLabel(QStringLiteral("hub_") + m_inputs.hub.hubKey);
    layoutRow();
    Q_EMIT hubChanged();
    const int count = entryCount();
    if (count != m_lastEntryCount) {
        m_lastEntryCount = count;
        Q_EMIT entryCountChanged();
    }
}

// Keeps the focus on the same item when the list changes around it: if the item at 1 is now found
// at 2, the index becomes 2. A focused View All entry has no item to follow, and an item no longer
// found leaves the index as it is.
void HubSectionState::followFocusedItem(const QList<MediaItem> &oldItems)
{
    const QList<MediaItem> &items = m_inputs.hub.items;
    if (oldItems.constData() == items.constData() && oldItems.size() == items.size())
        return;
    if (m_focusedIndex < 0 || m_focusedIndex >= oldItems.size())
        return;
    const int index = followItemIndex(items, oldItems[m_focusedIndex]);
    if (index < 0 || index == m_focusedIndex)
        return;
    setFocusedIndex(index);
    if (m_inputs.focusMemory)
        m_inputs.focusMemory->remapForHub(focusMemoryKey(), index);
    if (!hasFocusNow())
        return;
    m_focus.afterFrame([this, index] {
        // Checked again because the focus may have moved or left during the frame; the scroll is
        // then skipped.
        if (m_focusedIndex == index && hasFocusNow())
            scrollToIndex(index, false);
    });
}

} // namespace zorvan
