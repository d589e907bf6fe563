/*
 * Runs a stack of hub rows with one active slot, moved by keys, pointer and accessibility calls.
 * The active hub and item indices belong to the rail and are mirrored into the focus model, whose
 * change signal drives the artwork dims and the selectors of cards and headers. An item move sets
 * the slot, stores it in the focus memory, tells the host and then scrolls, in that order. New
 * inputs replace the old ones whole, after which the selection is carried over by hub key and
 * item. Scrolling that follows a change of hubs waits until after a frame.
 */
#include "app/widgets/hubs/tv_browse_rail.h"

#include "app/focus/focus_memory.h"
#include "app/focus/focus_node.h"
#include "app/keys/key_classification.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/cards/media_card_content.h"
#include "app/widgets/hubs/browse_navigation.h"

#include <QQmlEngine>

#include <algorithm>

namespace zorvan {

namespace {

// The pointer leads into the given list, so it holds only while that list is unchanged. A trailing
// slot, whose number equals the item count, gives null like any other slot outside the items.
const MediaItem *itemAt(const QList<MediaHub> &hubs, int hubIndex, int slot)
{
    if (hubIndex < 0 || hubIndex >= hubs.size())
        return nullptr;
    const MediaHub &hub = hubs[hubIndex];
    return slot >= 0 && slot < hub.items.size() ? &hub.items[slot] : nullptr;
}

} // namespace

// The server id keeps equal hub keys of two servers apart; without one the key starts with the
// colon. Focus memory, trailing states, the card registry and the matching of old and new hubs all
// rely on this same form.
QString tvRailHubKey(const MediaHub &hub)
{
    return hub.serverId.value_or(QString()) + QLatin1Char(':') + hub.hubKey;
}

// ---- RailFocusModel ----

void RailFocusModel::set(int hubIndex, int itemIndex, bool notify)
{
    // A silent set is not made up for later: a second call with the same indices returns here even
    // when it asks to notify.
    if (hubIndex == m_hubIndex && itemIndex == m_itemIndex)
        return;
    m_hubIndex = hubIndex;
    m_itemIndex = itemIndex;
    if (notify)
        Q_EMIT changed();
}

void RailFocusModel::setRailFocus(bool hasFocus)
{
    if (hasFocus == m_railHasFocus)
        return;
    m_railHasFocus = hasFocus;
    // Listeners of the plain change signal also depend on whether the rail has focus, so both
    // signals go out.
    Q_EMIT railFocusChanged();
    Q_EMIT changed();
}

// ---- HubArtworkDim ----

HubArtworkDim::HubArtworkDim(RailFocusModel &model, int hubIndex, int durationMs, QObject *parent)
    : QObject(parent), m_model(model), m_hubIndex(hubIndex), m_durationMs(durationMs)
{
    // A dim starts at its target, so a row created while another one is active appears dimmed at
    // once instead of fading.
    m_target = resolveTarget();
    m_level = m_target;
    m_listener = connect(&m_model, &RailFocusModel::changed, this, [this] { update(); });
}

HubArtworkDim::~HubArtworkDim()
{
    disconnect(m_listener);
    if (m_animation)
        m_animation->stop();
}

bool HubArtworkDim::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

double HubArtworkDim::resolveTarget() const
{
    // Without rail focus every dim aims at 0. With focus and hub 2 active, the dims of hubs 1 and
    // 3 aim at 1 and that of hub 2 at 0.
    return m_model.railHasFocus() && m_model.hubIndex() != m_hubIndex ? 1.0 : 0.0;
}

void HubArtworkDim::update()
{
    const double target = resolveTarget();
    // The comparison is with the last target, not the current level, so a move between two other
    // hubs does not restart a running fade.
    if (target == m_target)
        return;
    m_target = target;
    // With no duration the level jumps, and a fade still running must stop first or it would go on
    // writing its own values.
    if (m_durationMs <= 0) {
        if (m_animation)
            m_animation->stop();
        setLevel(target);
        return;
    }
    if (!m_animation) {
        m_animation = std::make_unique<QVariantAnimation>();
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation.get(), &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setLevel(value.toDouble()); });
    }
    // Stopped first, because the new run takes its start from the level reached so far. With a
    // full sweep of 200 ms, going from 0.25 to 1 takes 150 ms; the lower bound of 1 keeps the
    // duration positive for tiny distances.
    m_animation->stop();
    // The controller runs from where it is at the same speed as a full sweep.
    m_animation->setDuration(std::max(1, int(m_durationMs * std::abs(target - m_level))));
    m_animation->setStartValue(m_level);
    m_animation->setEndValue(target);
    m_animation->start();
}

void HubArtworkDim::setLevel(double level)
{
    if (level == m_level)
        return;
    m_level = level;
    Q_EMIT valueChanged();
}

// ---- TvBrowseRailState ----

TvBrowseRailState::TvBrowseRailState(QQuickItem *parent) : QQuickItem(parent)
{
    connect(&m_layout, &TvRailLayoutModel::sizeChanged, this, &TvBrowseRailState::screenSizeChanged);
}

TvBrowseRailState::~TvBrowseRailState()
{
    // The life ends first, so that a guarded wait such as the one in activateCurrentItem does not
    // resume into a rail being torn down. The dims are dropped here because they hold a reference
    // to the focus model, which must still exist when they disconnect.
    m_life.end();
    m_focus.unmount();
    m_scroller.end();
    m_artworkDims.clear();
}

void TvBrowseRailState::componentComplete()
{
    QQuickItem::componentComplete();
    // Inputs and completion may come in either order. If the inputs came first, the start happens
    // here; otherwise setInputs finds the component complete and starts the rail itself.
    if (m_started)
        initRail();
}

void TvBrowseRailState::setInputs(TvBrowseRailInputs inputs)
{
    if (!m_started) {
        m_inputs = std::move(inputs);
        m_started = true;
        m_layout.followCards(m_inputs.cards);
        // A rail made by QML starts once its component is complete.
        if (isComponentComplete())
            initRail();
        return;
    }
    // The old inputs are kept aside because didUpdateInputs needs them to find out what was
    // selected and what changed.
    TvBrowseRailInputs old = std::exchange(m_inputs, std::move(inputs));
    if (old.cards != m_inputs.cards)
        m_layout.followCards(m_inputs.cards);
    // An unmounted rail has no selection to carry over; initRail will read whatever inputs are
    // current by then.
    if (!isMounted())
        return;
    didUpdateInputs(old);
    m_layout.relayout();
}

void TvBrowseRailState::initRail()
{
    if (isMounted())
        return;
    // Attached here, once the QML engine has given the item its data.
    m_focus.mount(
            QStringLiteral("tv_browse_rail"), [this](const AppKeyEvent &event) { return handleKey(event); },
            [this](bool hasFocus) { railFocusChanged(hasFocus); });

    // The hub is chosen before the item, since the item is searched for in the active hub. Only
    // the item's result is kept, to decide below whether the row must jump sideways.
    const bool initialItem = [this] {
        selectInitialHubIfPossible();
        return selectInitialItemIfPossible();
    }();
    // Set silently; the signals below announce the selection once trailing states and layout match
    // it.
    m_focusModel.set(m_activeHubIndex, m_activeItemIndex, false);
    rememberTrailingStates();
    m_layout.relayout();
    Q_EMIT hubsChanged();
    Q_EMIT selectionChanged();
    // The rows are announced just above, so scrolling to them waits until after the frame. The
    // host may have emptied the hubs by then, hence the new check.
    afterFrame([this, initialItem] {
        if (m_inputs.hubs.isEmpty())
            return;
        if (initialItem)
            m_scroller.jumpActiveRowToSlot();
        m_scroller.scrollActiveHubToTop(false);
        notifyActiveHub();
        notifyFocus();
    });
}

void TvBrowseRailState::setFocusDuration(int durationMs)
{
    if (durationMs == m_focusDurationMs)
        return;
    m_focusDurationMs = durationMs;
    Q_EMIT focusDurationChanged();
}

void TvBrowseRailState::setReducedEffects(bool reduced)
{
    if (reduced == m_reducedEffects)
        return;
    m_reducedEffects = reduced;
    Q_EMIT focusDurationChanged();
}

void TvBrowseRailState::requestFocus()
{
    // The host hears of the item even if the node does not gain focus. If it does,
    // railFocusChanged reports again, so host callbacks must cope with the same item twice.
    notifyFocus();
    if (FocusNode *node = m_focus.node())
        node->requestFocus();
}

void TvBrowseRailState::railFocusChanged(bool hasFocus)
{
    // The host learns the item before the focus model lights up the card.
    if (hasFocus)
        notifyFocus();
    m_focusModel.setRailFocus(hasFocus);
}

// ---- hubs and slots ----

TvRailTrailing TvBrowseRailState::trailingFor(const MediaHub &hub) const
{
    // The host's answer wins; without a callback, or when it returns nothing, the hub's own flag
    // for further items decides.
    if (m_inputs.trailingStateForHub) {
        if (const std::optional<TvRailTrailing> state = m_inputs.trailingStateForHub(hub))
            return *state;
    }
    return hub.more ? TvRailTrailing::viewAll : TvRailTrailing::none;
}

int TvBrowseRailState::totalItemCount(const MediaHub &hub) const
{
    // A trailing state other than none adds one slot after the items: 10 items with a trailing
    // card make 11 slots, and slot 10 is the trailing one. Code that compares a slot with the item
    // count relies on this.
    return int(hub.items.size()) + (trailingFor(hub) == TvRailTrailing::none ? 0 : 1);
}

const MediaHub *TvBrowseRailState::activeHub() const
{
    // Must come before the clamp, whose upper bound would be -1 for an empty list. The clamp
    // itself covers the time between the swap of inputs and the correction of the index in
    // didUpdateInputs.
    if (m_inputs.hubs.isEmpty())
        return nullptr;
    return &m_inputs.hubs[std::clamp(m_activeHubIndex, 0, hubCount() - 1)];
}

int TvBrowseRailState::hubIcon(int hubIndex) const
{
    if (hubIndex < 0 || hubIndex >= hubCount() || !m_inputs.iconForHub)
        return 0;
    return int(m_inputs.iconForHub(m_inputs.hubs[hubIndex], hubIndex).codePoint);
}

QString TvBrowseRailState::serverName(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < hubCount() ? m_inputs.hubs[hubIndex].serverName.value_or(QString()) : QString();
}

QString TvBrowseRailState::hubTitle(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < hubCount() ? m_inputs.hubs[hubIndex].title : QString();
}

QString TvBrowseRailState::hubKeyAt(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < hubCount() ? tvRailHubKey(m_inputs.hubs[hubIndex]) : QString();
}

int TvBrowseRailState::itemCount(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < hubCount() ? int(m_inputs.hubs[hubIndex].items.size()) : 0;
}

int TvBrowseRailState::slotCount(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < hubCount() ? totalItemCount(m_inputs.hubs[hubIndex]) : 0;
}

int TvBrowseRailState::trailingAt(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < hubCount() ? int(trailingFor(m_inputs.hubs[hubIndex])) : 0;
}

int TvBrowseRailState::rowSlot(int hubIndex) const
{
    // The active row answers with the live slot, which may not be stored yet. Other rows ask the
    // focus memory, as moveHub does, so a row rests where the focus will land when it is entered.
    if (hubIndex == m_activeHubIndex)
        return m_activeItemIndex;
    if (hubIndex < 0 || hubIndex >= hubCount() || !m_inputs.focusMemory)
        return 0;
    const MediaHub &hub = m_inputs.hubs[hubIndex];
    return m_inputs.focusMemory->getForHubOnly(tvRailHubKey(hub), totalItemCount(hub));
}

QString TvBrowseRailState::itemTitle(int hubIndex, int slot) const
{
    if (hubIndex < 0 || hubIndex >= hubCount())
        return {};
    const MediaHub &hub = m_inputs.hubs[hubIndex];
    return slot >= 0 && slot < hub.items.size() ? hub.items[slot].displayTitle() : QString();
}

QString TvBrowseRailState::personRole(int hubIndex, int slot) const
{
    const MediaItem *item = itemAt(m_inputs.hubs, hubIndex, slot);
    return item ? item->parentTitle().value_or(QString()) : QString();
}

QString TvBrowseRailState::itemServerId(int hubIndex, int slot) const
{
    const MediaItem *item = itemAt(m_inputs.hubs, hubIndex, slot);
    return item ? item->serverId().value_or(QString()) : QString();
}

QString TvBrowseRailState::itemThumbPath(int hubIndex, int slot) const
{
    const MediaItem *item = itemAt(m_inputs.hubs, hubIndex, slot);
    return item ? item->thumbPath().value_or(QString()) : QString();
}

std::optional<MediaCardConfig> TvBrowseRailState::cardConfigFor(int hubIndex, int slot) const
{
    const MediaItem *item = itemAt(m_inputs.hubs, hubIndex, slot);
    const std::optional<TvBrowseRailLayoutMetrics> metrics = m_layout.metricsFor(hubIndex);
    // Persons get no media card configuration, nor does a trailing slot or a hub for which the
    // layout has no metrics.
    if (!item || !metrics || !m_inputs.cards || metrics->isPersonHub)
        return std::nullopt;
    const MediaHub &hub = m_inputs.hubs[hubIndex];
    const bool continueWatching = m_inputs.isContinueWatchingHub && m_inputs.isContinueWatchingHub(hub);
    MediaCardConfig config;
    config.item = *item;
    config.width = metrics->cardWidth;
    config.height = metrics->cardHeight;
    config.onRefresh = m_inputs.onItemUpdated;
    config.onRemoveFromContinueWatching = m_inputs.onRefreshContinueWatching;
    config.forceGridMode = true;
    config.isInContinueWatching = continueWatching;
    // The host's own rule wins over the continue watching test. activateCurrentItem chooses in the
    // same order, so a card and the select key agree on whether to play at once.
    config.playDirectly =
            m_inputs.usesContinueWatchingAction ? m_inputs.usesContinueWatchingAction(hub) : continueWatching;
    config.mixedHubContext = metrics->mixedHubContext;
    config.episodePosterMode = m_layout.modeFor(hub);
    config.fullBleedImage = m_layout.fullCardLayout();
    return config;
}

// ---- the accessibility node ----

bool TvBrowseRailState::canActivate() const
{
    const MediaHub *hub = activeHub();
    // Mirrors activateCurrentItem: items can be opened, and of the trailing cards those that retry
    // or show all, while a loading card does nothing.
    if (!hub || m_activeItemIndex >= totalItemCount(*hub))
        return false;
    if (m_activeItemIndex < hub->items.size())
        return true;
    const TvRailTrailing trailing = trailingFor(*hub);
    return trailing != TvRailTrailing::none && trailing != TvRailTrailing::loading;
}

bool TvBrowseRailState::canLongPress() const
{
    const MediaHub *hub = activeHub();
    // The same conditions as in showContextMenuForCurrentItem, so the action is not offered where
    // no menu would open.
    return hub && m_activeItemIndex < hub->items.size() && hub->type != u"person";
}

bool TvBrowseRailState::canMoveItem(int delta) const
{
    const MediaHub *hub = activeHub();
    if (!hub)
        return false;
    // Not clamped, unlike in moveItem: on slot 4 of 5 a delta of 1 gives 5 and the answer is
    // false.
    const int target = m_activeItemIndex + delta;
    return target >= 0 && target < totalItemCount(*hub);
}

bool TvBrowseRailState::canMoveHub(int delta) const
{
    const int target = m_activeHubIndex + delta;
    return !m_inputs.hubs.isEmpty() && target >= 0 && target < hubCount();
}

void TvBrowseRailState::activateFromAccessibility()
{
    if (!canActivate())
        return;
    m_hasInteracted = true;
    runDetached(activateCurrentItem(), QStringLiteral("Opening a rail item failed"));
}

HubArtworkDim *TvBrowseRailState::artworkDim(int hubIndex)
{
    // Dims are created on first request and kept by row index, not by hub key, so a dim stays with
    // its row when hubs change places. A borrowed pointer ends when didUpdateInputs drops rows
    // beyond the new count.
    auto found = m_artworkDims.find(hubIndex);
    if (found == m_artworkDims.end()) {
        found = m_artworkDims
                        .emplace(hubIndex, std::make_unique<HubArtworkDim>(m_focusModel, hubIndex, focusDurationMs()))
                        .first;
        // The rail owns it; QML only borrows what this call returns.
        QQmlEngine::setObjectOwnership(found->second.get(), QQmlEngine::CppOwnership);
    }
    return found->second.get();
}

void TvBrowseRailState::registerCard(int hubIndex, int slot, QQuickItem *card)
{
    if (hubIndex < 0 || hubIndex >= hubCount())
        return;
    // The key is built from hub and slot, so a card is still found after its hub has moved to
    // another row. Registering the same slot again replaces the earlier card.
    m_cardKeys.insert(tvRailHubKey(m_inputs.hubs[hubIndex]) + QLatin1Char(':') + QString::number(slot), card);
}

QQuickItem *TvBrowseRailState::cardAt(int hubIndex, int slot) const
{
    if (hubIndex < 0 || hubIndex >= hubCount())
        return nullptr;
    return m_cardKeys.value(tvRailHubKey(m_inputs.hubs[hubIndex]) + QLatin1Char(':') + QString::number(slot));
}

// Joins the hub title and the active slot's label with a comma; an empty label leaves the title
// alone. For a person the role follows the name, as in "Cast, Name, Role".
QString TvBrowseRailState::semanticLabel() const
{
    const MediaHub *hub = activeHub();
    if (!hub)
        return {};
    QString slotLabel;
    if (m_activeItemIndex < hub->items.size()) {
        const MediaItem &item = hub->items[m_activeItemIndex];
        if (hub->type == u"person") {
            slotLabel = item.displayTitle();
            if (item.parentTitle() && !item.parentTitle()->isEmpty())
                slotLabel += QStringLiteral(", ") + *item.parentTitle();
        } else if (m_texts) {
            slotLabel = mediaCardSemanticLabel(*m_texts, MediaCardSubject(item));
        } else {
            slotLabel = item.displayTitle();
        }
    } else {
        const i18n::TranslationsCommon *common = m_texts ? m_texts->common() : nullptr;
        // Without texts the state is forced to none, so the branches that read a text are not
        // reached with a null pointer.
        switch (common ? trailingFor(*hub) : TvRailTrailing::none) {
        case TvRailTrailing::viewAll:
            slotLabel = common->viewAll();
            break;
        case TvRailTrailing::error:
            slotLabel = common->retry();
            break;
        case TvRailTrailing::loading:
            slotLabel = common->loading();
            break;
        case TvRailTrailing::none:
            break;
        }
    }
    return slotLabel.isEmpty() ? hub->title : hub->title + QStringLiteral(", ") + slotLabel;
}

void TvBrowseRailState::setTexts(i18n::Translations *texts)
{
    if (texts == m_texts)
        return;
    m_texts = texts;
    // The spoken label is built from the texts, so a new set of them is announced like a new
    // selection.
    Q_EMIT selectionChanged();
}

// ---- focus notifications and memory ----

void TvBrowseRailState::notifyFocus()
{
    const MediaHub *hub = activeHub();
    // Trailing cards are not media items and are not reported; the host keeps the last item it was
    // told of.
    if (!hub || m_activeItemIndex < 0 || m_activeItemIndex >= hub->items.size())
        return;
    // Copies: a callback may hand the rail new inputs.
    const MediaHub focusedHub = *hub;
    const MediaItem item = hub->items[m_activeItemIndex];
    if (m_inputs.onItemFocused)
        m_inputs.onItemFocused(item);
    if (m_inputs.onFocusedItemChanged)
        m_inputs.onFocusedItemChanged(focusedHub, item);
}

void TvBrowseRailState::notifyActiveHub()
{
    const MediaHub *hub = activeHub();
    if (hub && m_inputs.onActiveHubChanged) {
        const MediaHub copy = *hub;
        m_inputs.onActiveHubChanged(copy, m_activeHubIndex);
    }
}

void TvBrowseRailState::rememberFocus()
{
    const MediaHub *hub = activeHub();
    if (hub && m_inputs.focusMemory)
        m_inputs.focusMemory->setForHub(tvRailHubKey(*hub), m_activeItemIndex);
}

void TvBrowseRailState::rememberTrailingStates()
{
    // Stored because the host's callback can change its answer while the hubs stay the same.
    // hubsDiffer compares new answers with these, so they must be refreshed only after that
    // comparison.
    m_trailingByHub.clear();
    for (const MediaHub &hub : m_inputs.hubs)
        m_trailingByHub.insert(tvRailHubKey(hub), trailingFor(hub));
}

void TvBrowseRailState::setSlot(int hubIndex, int slot, bool notify)
{
    // Worked out before the fields are overwritten. The notify flag governs just the focus model's
    // signal; a changed selection is announced either way.
    const bool changed = hubIndex != m_activeHubIndex || slot != m_activeItemIndex;
    m_activeHubIndex = hubIndex;
    m_activeItemIndex = slot;
    m_focusModel.set(hubIndex, slot, notify);
    if (changed)
        Q_EMIT selectionChanged();
}

// ---- moves ----

void TvBrowseRailState::moveItem(int delta, int durationMs)
{
    const MediaHub *hub = activeHub();
    if (!hub)
        return;
    // Set even if the move ends at an edge: once the user has acted, the initial hub and item no
    // longer take over the selection.
    m_hasInteracted = true;
    // The inner maximum keeps the upper bound at 0 for a hub without slots. On the last slot a
    // step right clamps to the same slot, and the method returns without callbacks or scrolling.
    const int target = std::clamp(m_activeItemIndex + delta, 0, std::max(totalItemCount(*hub) - 1, 0));
    if (target == m_activeItemIndex)
        return;
    m_hasChangedItem = true;
    setSlot(m_activeHubIndex, target, true);
    // Stored before the host is told, since its callback may replace the inputs and with them the
    // active hub.
    rememberFocus();
    notifyFocus();
    m_scroller.scrollToItem(true, durationMs);
}

void TvBrowseRailState::moveHub(int delta)
{
    if (m_inputs.hubs.isEmpty())
        return;
    m_hasInteracted = true;
    const int target = std::clamp(m_activeHubIndex + delta, 0, hubCount() - 1);
    if (target == m_activeHubIndex)
        return;
    // Must come before setSlot, which overwrites the indices of the row being left.
    rememberFocus();
    const MediaHub &hub = m_inputs.hubs[target];
    const int slots = totalItemCount(hub);
    const int remembered = m_inputs.focusMemory ? m_inputs.focusMemory->getForHubOnly(tvRailHubKey(hub), slots) : 0;
    m_hasChangedHub = true;
    // The remembered slot may lie beyond a row that has shrunk: 7 in a row of 5 slots becomes 4.
    // An empty row takes slot 0.
    setSlot(target, slots > 0 ? std::clamp(remembered, 0, slots - 1) : 0, true);
    notifyFocus();
    notifyActiveHub();
    // The sideways jump within the new row waits until after the frame, while the vertical scroll
    // starts now.
    afterFrame([this] { m_scroller.jumpActiveRowToSlot(); });
    m_scroller.scrollActiveHubToTop(true);
}

void TvBrowseRailState::selectHubItem(int hubIndex, int slot, bool longPress)
{
    if (hubIndex < 0 || hubIndex >= hubCount())
        return;
    const MediaHub &hub = m_inputs.hubs[hubIndex];
    const int slots = totalItemCount(hub);
    if (slots == 0)
        return;
    m_hasInteracted = true;
    slot = std::clamp(slot, 0, slots - 1);
    // Taken before setSlot makes the two indices equal. It decides whether the old row's slot is
    // saved and whether the host hears of a new active hub.
    const bool hubChanged = hubIndex != m_activeHubIndex;
    if (hubChanged)
        rememberFocus();
    // Both flags are set even when the pointer hits the slot already selected, so a click ends the
    // initial selection and the pinning of the rail to the top on updates.
    m_hasChangedHub = true;
    m_hasChangedItem = true;
    setSlot(hubIndex, slot, true);
    rememberFocus();
    notifyFocus();
    if (hubChanged)
        notifyActiveHub();
    m_scroller.scrollActiveHubToTop(true);
    afterFrame([this] { m_scroller.jumpActiveRowToSlot(); });
    // A long press ends here and does not open the item.
    if (longPress) {
        if (slot < hub.items.size() && hub.type != u"person")
            showContextMenuForCurrentItem();
        return;
    }
    runDetached(activateCurrentItem(), QStringLiteral("Opening a rail item failed"));
}

// Hover moves the selection within the active row's items and ignores other rows and the trailing
// card. It does not scroll, as that would slide another card under the resting pointer and select
// that one in turn.
void TvBrowseRailState::setHoveredItem(int hubIndex, int slot)
{
    const MediaHub *hub = activeHub();
    if (!hub || hubIndex < 0 || hubIndex >= hubCount() || tvRailHubKey(m_inputs.hubs[hubIndex]) != tvRailHubKey(*hub))
        return;
    if (slot < 0 || slot >= hub->items.size() || slot == m_activeItemIndex)
        return;
    m_hasInteracted = true;
    m_hasChangedItem = true;
    setSlot(m_activeHubIndex, slot, true);
    rememberFocus();
    notifyFocus();
}

// ---- keys ----

KeyResult TvBrowseRailState::handleKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    if (isSelectKey(key))
        m_hasInteracted = true;
    // Select and back get the event first, which covers the long press for the menu; an empty
    // result passes the event on to the rules below.
    if (const std::optional<KeyResult> result = m_focus.handleSelectOrBack(
                event, m_inputs.onBack, [this] { showContextMenuForCurrentItem(); },
                [this] { runDetached(activateCurrentItem(), QStringLiteral("Opening a rail item failed")); })) {
        m_hasInteracted = true;
        return *result;
    }
    // The release of a direction key is consumed like its press, so an enclosing handler does not
    // see half a key stroke. This must precede the general rule that ignores releases.
    if (isDpadDirection(key) && event.isUp())
        return KeyResult::handled;
    if (event.isUp())
        return KeyResult::ignored;
    const MediaHub *hub = activeHub();
    if (!hub)
        return KeyResult::ignored;
    if (isDpadDirection(key) || isContextMenuKey(key))
        m_hasInteracted = true;
    // A held key sends repeats in quick succession, so those moves use their own scroll duration.
    const int duration = event.isRepeat() ? repeatMoveDurationMs : moveDurationMs;
    if (isLeftKey(key)) {
        // Left leaves the rail from slot 0. The key counts as handled even without a callback, so
        // it does not travel on to enclosing handlers.
        if (m_activeItemIndex > 0)
            moveItem(-1, duration);
        else if (m_inputs.onNavigateLeft)
            m_inputs.onNavigateLeft();
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        // Right has no way out of the rail: on the last slot, trailing card included, the key is
        // consumed without effect.
        if (m_activeItemIndex < totalItemCount(*hub) - 1)
            moveItem(1, duration);
        return KeyResult::handled;
    }
    if (isUpKey(key)) {
        if (m_activeHubIndex > 0)
            moveHub(-1);
        else if (m_inputs.onNavigateUp)
            m_inputs.onNavigateUp();
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        // No edge check is needed, because moveHub clamps; on the last row the key is consumed and
        // nothing moves.
        moveHub(1);
        return KeyResult::handled;
    }
    if (isContextMenuKey(key)) {
        showContextMenuForCurrentItem();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

// ---- activation ----

QCoro::Task<> TvBrowseRailState::activateCurrentItem()
{
    const MediaHub *active = activeHub();
    if (!active)
        co_return;
    // Hub, slot and item are copied because the wait below may suspend this coroutine while new
    // inputs replace the lists.
    const MediaHub hub = *active;
    const int slot = m_activeItemIndex;
    if (slot >= hub.items.size()) {
        switch (trailingFor(hub)) {
        case TvRailTrailing::error:
            if (m_inputs.onRetryHub)
                m_inputs.onRetryHub(hub);
            break;
        case TvRailTrailing::viewAll:
            navigateToHubDetail(hub);
            break;
        case TvRailTrailing::loading:
        case TvRailTrailing::none:
            break;
        }
        co_return;
    }
    const MediaItem item = hub.items[slot];
    if (m_inputs.onItemActivated) {
        // Copied so that the handler, with all it captured, lives through the wait even if new
        // inputs replace the stored one.
        auto handler = m_inputs.onItemActivated;
        // A rail gone meanwhile ends here.
        const bool handled = co_await m_life.guard(handler(hub, item));
        // True means the host has dealt with the item; false falls through to the rail's own
        // navigation.
        if (handled)
            co_return;
    }
    // Checked after the wait, since the rail may have been unmounted or given other inputs
    // meanwhile.
    if (!isMounted() || !m_inputs.navigation)
        co_return;
    bool playDirectly = false;
    if (m_inputs.usesContinueWatchingAction)
        playDirectly = m_inputs.usesContinueWatchingAction(hub);
    else if (m_inputs.isContinueWatchingHub)
        playDirectly = m_inputs.isContinueWatchingHub(hub);
    MediaNavigationOptions options{.onRefresh = m_inputs.onItemUpdated, .playDirectly = playDirectly};
    co_await m_inputs.navigation->navigateToMediaItem(this, item, std::move(options));
}

void TvBrowseRailState::showContextMenuForCurrentItem()
{
    const MediaHub *hub = activeHub();
    if (!hub || m_activeItemIndex >= hub->items.size() || hub->type == u"person")
        return;
    // The menu belongs to the card, which is called by method name, so the item passed to
    // registerCard must offer showContextMenu as an invokable method. Without a registered card
    // nothing happens.
    if (QQuickItem *card = cardAt(m_activeHubIndex, m_activeItemIndex))
        QMetaObject::invokeMethod(card, "showContextMenu");
}

void TvBrowseRailState::navigateToHubDetail(const MediaHub &hub)
{
    if (!m_inputs.navigation)
        return;
    HubDetailRequest request{.hub = hub, .onRefresh = m_inputs.onRefreshContinueWatching};
    if (m_inputs.loadAllHubItems) {
        // The loader and the hub are captured by value, so the request does not depend on the rail
        // or on its current inputs when it loads.
        request.loadAll = [load = m_inputs.loadAllHubItems, hub] { return load(hub); };
    }
    request.isContinueWatchingHub = m_inputs.isContinueWatchingHub && m_inputs.isContinueWatchingHub(hub);
    if (m_inputs.usesContinueWatchingAction)
        request.usesContinueWatchingAction = m_inputs.usesContinueWatchingAction(hub);
    else
        request.usesContinueWatchingAction = request.isContinueWatchingHub;
    m_inputs.navigation->openHubDetail(this, std::move(request));
}

// ---- initial selection and updates ----

bool TvBrowseRailState::selectInitialHubIfPossible()
{
    // The initial hub counts until the user first acts or moves, so later updates cannot pull the
    // selection away from where the user has put it.
    if (m_hasInteracted || m_hasChangedHub || m_hasChangedItem || !m_inputs.initialHubId || m_inputs.hubs.isEmpty())
        return false;
    for (int i = 0; i < hubCount(); ++i) {
        // Matches the bare hub key without the server id, so with equal keys on two servers the
        // first row wins.
        if (m_inputs.hubs[i].hubKey != *m_inputs.initialHubId)
            continue;
        // The slot goes back to 0 only when the hub really changes. A hub that is already active
        // still yields true, which makes didUpdateInputs jump to it.
        if (i != m_activeHubIndex) {
            m_activeHubIndex = i;
            m_activeItemIndex = 0;
        }
        return true;
    }
    return false;
}

bool TvBrowseRailState::selectInitialItemIfPossible()
{
    if (m_hasInteracted || m_hasChangedHub || m_hasChangedItem || !m_inputs.initialItemId)
        return false;
    // Looks only in the active hub, so the hub must be settled before this call. An item already
    // selected also yields true and causes the jump to its slot.
    const MediaHub *hub = activeHub();
    if (!hub)
        return false;
    for (int i = 0; i < hub->items.size(); ++i) {
        if (hub->items[i].id() == *m_inputs.initialItemId) {
            m_activeItemIndex = i;
            return true;
        }
    }
    return false;
}

bool TvBrowseRailState::hubDiffers(const MediaHub &a, const MediaHub &b) const
{
    // Counts what alters the row's slots: the hub key, the flag for further items, and the number,
    // identity and order of the items. A new title alone is no difference.
    if (tvRailHubKey(a) != tvRailHubKey(b) || a.more != b.more || a.items.size() != b.items.size())
        return true;
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        if (a.items[i].globalKey() != b.items[i].globalKey())
            return true;
    }
    return false;
}

bool TvBrowseRailState::hubsDiffer(const QList<MediaHub> &oldHubs, const QList<MediaHub> &newHubs) const
{
    // Compares the trailing states first, against the stored answers. This also finds a new hub,
    // whose key has no stored state.
    for (const MediaHub &hub : newHubs) {
        const auto remembered = m_trailingByHub.constFind(tvRailHubKey(hub));
        if (remembered == m_trailingByHub.constEnd() || *remembered != trailingFor(hub))
            return true;
    }
    // Guards the loop below, which reads both lists by the same index.
    if (oldHubs.size() != newHubs.size())
        return true;
    for (qsizetype i = 0; i < newHubs.size(); ++i) {
        if (hubDiffers(oldHubs[i], newHubs[i]))
            return true;
    }
    return false;
}

void TvBrowseRailState::didUpdateInputs(const TvBrowseRailInputs &old)
{
    const int newCount = hubCount();
    for (auto it = m_artworkDims.begin(); it != m_artworkDims.end();) {
        if (it->first >= newCount)
            it = m_artworkDims.erase(it);
        else
            ++it;
    }
    // Must run before the trailing states are stored anew, or a changed trailing card would go
    // unnoticed.
    const bool hubsChangedNow = hubsDiffer(old.hubs, m_inputs.hubs);
    const bool targetChanged = old.initialHubId != m_inputs.initialHubId || old.initialItemId != m_inputs.initialItemId;
    if (!hubsChangedNow && !targetChanged) {
        rememberTrailingStates();
        return;
    }

    std::optional<MediaHub> oldHub;
    std::optional<MediaItem> oldItem;
    if (!old.hubs.isEmpty()) {
        // The old selection is read from the old list before the indices move; the items in the
        // new list may already stand elsewhere.
        oldHub = old.hubs[std::clamp(m_activeHubIndex, 0, int(old.hubs.size()) - 1)];
        if (m_activeItemIndex >= 0 && m_activeItemIndex < oldHub->items.size())
            oldItem = oldHub->items[m_activeItemIndex];
    }
    const std::optional<QString> oldKey = oldHub ? std::optional<QString>(tvRailHubKey(*oldHub)) : std::nullopt;
    const std::optional<TvRailTrailing> oldTrailing = oldKey && m_trailingByHub.contains(*oldKey)
            ? std::optional<TvRailTrailing>(m_trailingByHub.value(*oldKey))
            : std::nullopt;

    // Listeners run here while the indices still belong to the old list; activeHub clamps and the
    // readers of slots check their ranges for that reason.
    Q_EMIT hubsChanged();
    if (m_inputs.hubs.isEmpty()) {
        m_activeHubIndex = 0;
        m_activeItemIndex = 0;
        m_focusModel.set(0, 0, false);
        rememberTrailingStates();
        Q_EMIT selectionChanged();
        return;
    }

    // An initial target that still counts goes before following the old hub.
    const bool initialHub = selectInitialHubIfPossible();
    if (!initialHub) {
        bool found = false;
        if (oldKey) {
            for (int i = 0; i < newCount; ++i) {
                // The active hub is followed by key: if a new row is put in above row 1, the
                // selection moves to row 2 with its hub.
                if (tvRailHubKey(m_inputs.hubs[i]) == *oldKey) {
                    m_activeHubIndex = i;
                    found = true;
                    break;
                }
            }
        }
        // If the old hub is gone, its row number stays as far as it fits: row 4 with 3 hubs left
        // becomes row 2.
        if (!found)
            m_activeHubIndex = std::clamp(m_activeHubIndex, 0, newCount - 1);
    }
    const MediaHub &hub = m_inputs.hubs[m_activeHubIndex];
    const QString newKey = tvRailHubKey(hub);
    bool followed = false;
    // The item is followed only once the user has acted and while the hub is the same. Before that
    // the slot number stays, so items added in front take over the selection. An item not found
    // also leaves the slot number as it is.
    if (m_hasInteracted && oldItem && oldKey == newKey) {
        const int index = followItemIndex(hub.items, *oldItem);
        if (index >= 0 && index != m_activeItemIndex) {
            m_activeItemIndex = index;
            followed = true;
        }
    }
    const int slots = totalItemCount(hub);
    // Covers a shrunken row and a vanished trailing card: slot 10 after 10 items becomes slot 9
    // once the extra slot is gone.
    m_activeItemIndex = slots > 0 ? std::clamp(m_activeItemIndex, 0, slots - 1) : 0;
    // Runs after the clamp and the following, so a found initial item overrides both.
    const bool initialItem = selectInitialItemIfPossible();
    m_focusModel.set(m_activeHubIndex, m_activeItemIndex, false);

    const bool keyChanged = oldKey != newKey;
    const bool rowChanged = !oldHub || hubDiffers(*oldHub, hub) || oldTrailing != trailingFor(hub);
    // Until the user has changed hubs, each update that reaches this point jumps the active row to
    // the top. Later a changed row glides there, and an unchanged one under the same key leaves
    // the vertical scroll alone.
    const bool jumpToTop = initialHub || keyChanged || !m_hasChangedHub;
    const bool animateToTop = !jumpToTop && rowChanged;
    rememberTrailingStates();
    Q_EMIT selectionChanged();
    // The decisions are captured as plain values, since by the time this runs the hub reference
    // above may no longer be valid. The focused item is reported in any case, because its data may
    // be new at the same slot.
    afterFrame([this, initialItem, followed, keyChanged, jumpToTop, animateToTop] {
        if (initialItem || followed)
            m_scroller.jumpActiveRowToSlot();
        if (jumpToTop)
            m_scroller.scrollActiveHubToTop(false);
        else if (animateToTop)
            m_scroller.scrollActiveHubToTop(true);
        if (keyChanged)
            notifyActiveHub();
        notifyFocus();
    });
}

// ---- the selectors of cards and headers ----

TvRailSlotFocus::TvRailSlotFocus(QObject *parent)
    : QObject(parent),
      m_focused(
              static_cast<RailFocusModel *>(nullptr), &RailFocusModel::changed, [this] { return select(); },
              [this](const bool &) { Q_EMIT focusedChanged(); })
{}

// A card is focused when the rail has focus and both indices match. A slot without a rail is not
// focused.
bool TvRailSlotFocus::select() const
{
    if (!m_rail)
        return false;
    const RailFocusModel *model = m_rail->focusModel();
    return model->railHasFocus() && model->hubIndex() == m_hubIndex && model->itemIndex() == m_slot;
}

void TvRailSlotFocus::setRail(TvBrowseRailState *rail)
{
    if (rail == m_rail)
        return;
    // Stored before the listenable is switched, because select reads it.
    m_rail = rail;
    m_focused.setListenable(rail ? rail->focusModel() : nullptr, &RailFocusModel::changed);
    Q_EMIT railChanged();
}

void TvRailSlotFocus::setHubIndex(int index)
{
    if (index == m_hubIndex)
        return;
    m_hubIndex = index;
    // The focus model does not signal a change of this index, so the selector is handed in again
    // to have it evaluated with the new value.
    m_focused.setSelector([this] { return select(); });
    Q_EMIT railChanged();
}

void TvRailSlotFocus::setSlot(int slot)
{
    if (slot == m_slot)
        return;
    m_slot = slot;
    m_focused.setSelector([this] { return select(); });
    Q_EMIT railChanged();
}

TvRailHeaderFocus::TvRailHeaderFocus(QObject *parent)
    : QObject(parent),
      m_active(
              static_cast<RailFocusModel *>(nullptr), &RailFocusModel::changed, [this] { return select(); },
              [this](const bool &) { Q_EMIT activeChanged(); })
{}

bool TvRailHeaderFocus::select() const
{
    // Unlike a card, a header stays active while the rail is without focus; only the row index
    // counts.
    return m_rail && m_rail->focusModel()->hubIndex() == m_hubIndex;
}

void TvRailHeaderFocus::setRail(TvBrowseRailState *rail)
{
    if (rail == m_rail)
        return;
    m_rail = rail;
    m_active.setListenable(rail ? rail->focusModel() : nullptr, &RailFocusModel::changed);
    Q_EMIT railChanged();
}

void TvRailHeaderFocus::setHubIndex(int index)
{
    if (index == m_hubIndex)
        return;
    m_hubIndex = index;
    m_active.setSelector([this] { return select(); });
    Q_EMIT railChanged();
}

} // namespace zorvan
