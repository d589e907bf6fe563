// The rail's cards: the media card of each slot as the rail configures it,
// the person cards' texts and the one accessibility node's label and actions.
#include "app/utils/async/task_helpers.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/tv_browse_rail.h"

#include <QQmlEngine>

namespace zorvan {

namespace {

const MediaItem *itemAt(const QList<MediaHub> &hubs, int hubIndex, int slot)
{
    if (hubIndex < 0 || hubIndex >= hubs.size())
        return nullptr;
    const MediaHub &hub = hubs[hubIndex];
    return slot >= 0 && slot < hub.items.size() ? &hub.items[slot] : nullptr;
}

void deleteCardLater(MediaCardState *card)
{
    // A later turn, so the delegate drawn over it lets go first.
    card->deleteLater();
}

} // namespace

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
    const std::optional<TvBrowseRailLayoutMetrics> metrics = metricsFor(hubIndex);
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
    config.playDirectly =
            m_inputs.usesContinueWatchingAction ? m_inputs.usesContinueWatchingAction(hub) : continueWatching;
    config.mixedHubContext = metrics->mixedHubContext;
    config.episodePosterMode = modeFor(hub);
    config.fullBleedImage = m_layout.fullCardLayout;
    return config;
}

// ---- the accessibility node ----

bool TvBrowseRailState::canActivate() const
{
    const MediaHub *hub = activeHub();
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
    return hub && m_activeItemIndex < hub->items.size() && hub->type != u"person";
}

bool TvBrowseRailState::canMoveItem(int delta) const
{
    const MediaHub *hub = activeHub();
    if (!hub)
        return false;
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

// ---- TvRailCardModel ----

TvRailCardModel::TvRailCardModel(QObject *parent) : QObject(parent) {}

TvRailCardModel::~TvRailCardModel()
{
    disconnect(m_hubsConnection);
    disconnect(m_layoutConnection);
}

void TvRailCardModel::setRail(TvBrowseRailState *rail)
{
    if (rail == m_rail)
        return;
    disconnect(m_hubsConnection);
    disconnect(m_layoutConnection);
    m_rail = rail;
    if (rail) {
        m_hubsConnection = connect(rail, &TvBrowseRailState::hubsChanged, this, &TvRailCardModel::refresh);
        m_layoutConnection = connect(rail, &TvBrowseRailState::layoutChanged, this, &TvRailCardModel::refresh);
    }
    Q_EMIT railChanged();
    refresh();
}

void TvRailCardModel::setHubIndex(int index)
{
    if (index == m_hubIndex)
        return;
    m_hubIndex = index;
    Q_EMIT railChanged();
    refresh();
}

void TvRailCardModel::setSlot(int slot)
{
    if (slot == m_slot)
        return;
    m_slot = slot;
    Q_EMIT railChanged();
    refresh();
}

void TvRailCardModel::refresh()
{
    std::optional<MediaCardConfig> config = m_rail ? m_rail->cardConfigFor(m_hubIndex, m_slot) : std::nullopt;
    if (!config) {
        m_shown.reset();
        if (m_card) {
            m_card.reset();
            Q_EMIT cardChanged();
        }
        return;
    }
    const Shown shown{.environment = m_rail->cardEnvironment(),
                      .item = &m_rail->inputs().hubs[m_hubIndex].items[m_slot].variant(),
                      .width = config->width.value_or(0),
                      .height = config->height.value_or(0),
                      .mode = int(config->episodePosterMode.value_or(EpisodePosterMode::episodeThumbnail)),
                      .fullBleed = config->fullBleedImage,
                      .mixed = config->mixedHubContext,
                      .continueWatching = config->isInContinueWatching,
                      .playDirectly = config->playDirectly};
    if (m_card && m_shown == shown)
        return;
    const bool sameEnvironment = m_shown && m_shown->environment == shown.environment;
    m_shown = shown;
    if (m_card && sameEnvironment) {
        m_card->setConfig(std::move(*config));
        return;
    }
    auto *card = new MediaCardState(*m_rail->cardEnvironment(), std::move(*config));
    QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
    m_card = std::unique_ptr<MediaCardState, void (*)(MediaCardState *)>(card, &deleteCardLater);
    Q_EMIT cardChanged();
}

} // namespace zorvan
