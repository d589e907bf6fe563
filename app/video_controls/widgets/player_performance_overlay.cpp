/*
 * Feeds a statistics panel with live playback figures. The player comes from the host or is set
 * directly; once the item is complete, a polling service is built for it, and each snapshot
 * replaces the stored one and signals that the sections changed. The sections are then rebuilt
 * from that snapshot and the current texts. A change of player or window replaces the whole
 * service.
 */
#include "app/video_controls/widgets/player_performance_overlay.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/translations.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include <QQuickWindow>
#include <QVariantMap>

#include <cmath>

namespace zorvan {

PlayerPerformanceOverlayState::PlayerPerformanceOverlayState(QQuickItem *parent) : QQuickItem(parent)
{
    m_sectionModel = followedRows(this, &PlayerPerformanceOverlayState::sections,
                                  &PlayerPerformanceOverlayState::sectionsChanged);
}

PlayerPerformanceOverlayState::~PlayerPerformanceOverlayState()
{
    // The subscription goes first because it listens to a stream that the service owns.
    m_subscription = NotifierSubscription();
    m_service.reset();
}

VazeDerazOruveredState *PlayerPerformanceOverlayState::host() const
{
    return m_host;
}

void PlayerPerformanceOverlayState::setHost(VazeDerazOruveredState *host)
{
    if (m_host == host)
        return;
    // Without this, switching from host A to B and back to A would leave two connections to A.
    QObject::disconnect(m_hostConnection);
    m_host = host;
    if (m_host)
        m_hostConnection = connect(m_host, &VazeDerazOruveredState::stateChanged, this,
                                   &PlayerPerformanceOverlayState::followHostPlayer);
    Q_EMIT hostChanged();
    followHostPlayer();
}

void PlayerPerformanceOverlayState::setTexts(i18n::Translations *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    Q_EMIT textsChanged();
    Q_EMIT sectionsChanged();
}

void PlayerPerformanceOverlayState::followHostPlayer()
{
    if (m_host)
        setPlayer(m_host->inputs().player);
}

void PlayerPerformanceOverlayState::setPlayer(Player *player)
{
    // A host state change that keeps the same player ends here, so polling isn't restarted and the
    // figures aren't blanked.
    if (m_player == player)
        return;
    m_player = player;
    // Before completion the player is only stored; componentComplete() then builds the service.
    if (m_complete)
        rebuildService();
}

void PlayerPerformanceOverlayState::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    rebuildService();
}

void PlayerPerformanceOverlayState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The UI frame rate counts the frames of the window the panel is in.
    if (change == ItemSceneChange && m_complete)
        rebuildService();
}

void PlayerPerformanceOverlayState::rebuildService()
{
    m_subscription = NotifierSubscription();
    m_service.reset();
    // Resetting the snapshot keeps the old player's figures from showing until the first new poll,
    // or for good when there is no player.
    m_stats = PerformanceStats();
    Q_EMIT sectionsChanged();
    if (!m_player)
        return;
    // The texts are looked up at each call, so setTexts() needs no rebuild; once the item is gone
    // the lookup gives null.
    QPointer<PlayerPerformanceOverlayState> self(this);
    m_service = std::make_unique<PerformanceStatsService>(
            *m_player,
            PerformanceStatsService::Options{
                    .texts = [self]() -> const i18n::Translations * { return self ? self->m_texts.data() : nullptr; },
                    .window = window(),
                    .residentMemory = {},
            });
    m_subscription = m_service->statsStream().listen([this](const PerformanceStats &stats) {
        m_stats = stats;
        Q_EMIT sectionsChanged();
    });
    m_service->startPolling();
}

QVariantList PlayerPerformanceOverlayState::sections() const
{
    QVariantList out;
    if (!m_texts)
        return out;
    for (const PerformanceSection &section : performanceSections(*m_texts, m_stats)) {
        QVariantList rows;
        for (const PerformanceMetric &row : section.rows)
            rows.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
        out.append(QVariantMap{{QStringLiteral("icon"), section.icon},
                               {QStringLiteral("title"), section.title},
                               {QStringLiteral("rows"), rows}});
    }
    return out;
}

// A finite height under 500 gives up to 560: 800x400 yields 560, 480x400 yields 480. A height of
// 500 or more, or a non-finite size, yields 400.
double PlayerPerformanceOverlayState::panelWidthLimit(double availableWidth, double availableHeight)
{
    if (std::isfinite(availableHeight) && availableHeight < 500 && std::isfinite(availableWidth))
        return std::min(availableWidth, 560.0);
    return 400;
}

} // namespace zorvan
