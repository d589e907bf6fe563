// The view model of the media card in one rail slot.
#include "app/utils/async/task_helpers.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/tv_browse_rail.h"

#include <QQmlEngine>

namespace zorvan {

namespace {

// Serves as the deleter of m_card, so giving up a card only queues its deletion on the event loop.
void deleteCardLater(MediaCardState *card)
{
    // A later turn, so the delegate drawn over it lets go first.
    card->deleteLater();
}

} // namespace

// ---- TvRailCardModel ----

TvRailCardModel::TvRailCardModel(QObject *parent) : QObject(parent) {}

TvRailCardModel::~TvRailCardModel()
{
    // QObject would cut these links only after this class's own members are gone. Cutting them
    // here keeps a late signal from running refresh on a half-destroyed model.
    disconnect(m_hubsConnection);
    disconnect(m_layoutConnection);
}

void TvRailCardModel::setRail(TvBrowseRailState *rail)
{
    if (rail == m_rail)
        return;
    // The old rail's links go first, or both rails would drive refresh on this model.
    disconnect(m_hubsConnection);
    disconnect(m_layoutConnection);
    m_rail = rail;
    if (rail) {
        m_hubsConnection = connect(rail, &TvBrowseRailState::hubsChanged, this, &TvRailCardModel::refresh);
        m_layoutConnection = connect(rail->layout(), &TvRailLayoutModel::measured, this, &TvRailCardModel::refresh);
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

// Picks the least work that brings the card up to date: drop it, leave it, give it a new config,
// or build a new one. cardChanged is emitted only when the card object itself is replaced or
// removed.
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
    // These are the values a card was last built from. The item is compared by address, not by
    // content, and absent sizes count as 0.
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
    // A card receives its environment in its constructor, so it can be reused only while the
    // environment stays the same.
    const bool sameEnvironment = m_shown && m_shown->environment == shown.environment;
    m_shown = shown;
    if (m_card && sameEnvironment) {
        m_card->setConfig(std::move(*config));
        return;
    }
    auto *card = new MediaCardState(*m_rail->cardEnvironment(), std::move(*config));
    // The card has no parent, so without this the QML engine could take ownership and collect it
    // while m_card still holds it.
    QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
    // The assignment passes the previous card to its deleter, and cardChanged follows so that
    // readers already find the new one.
    m_card = std::unique_ptr<MediaCardState, void (*)(MediaCardState *)>(card, &deleteCardLater);
    Q_EMIT cardChanged();
}

} // namespace zorvan
