/*
 * Keeps two offsets: m_currentOffset is what the display shows at once, and m_confirmedOffset is
 * the value to return to when a write fails. A finished drag, a step, a long press tick or a reset
 * sets the first and starts applyOffset() detached. That coroutine takes a ticket from the
 * serializer the player's controls share, writes to the player, tells the opener and then confirms
 * the value. Since the control may be rebound, closed or destroyed during a wait, its guards are
 * checked before a late result touches it.
 */
#include "app/video_controls/widgets/sync_offset_control.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/mpv/player.h"
#include "app/utils/async/latest_async_write.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/video_controls_log.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// The latest-wins serializer of sync offsets of the player, keyed by property,
// shared by every control over that player.
std::shared_ptr<LatestAsyncWrite<QString>> syncOffsetWrites(const Player *player)
{
    const std::shared_ptr<PlayerControlsShared> &shared = player->controlsShared();
    // Points at the member but shares ownership of the whole shared state, so the serializer lives
    // as long as a waiting write holds it.
    return std::shared_ptr<LatestAsyncWrite<QString>>(shared, &shared->syncOffsetWrites);
}

QString appliedKey(const QString &itemKey, const QString &property)
{
    return itemKey + u'|' + property;
}

// The player takes the offset, then the opener keeps it and the player's
// controls note it for the item, even when the control goes meanwhile.
// `*accepted`, which the caller keeps, tells whether the player took it.
QCoro::Task<void> applySyncOffsetSteps(Player *player, QString property, double value,
                                       std::function<QCoro::Task<void>(qint64)> onChanged, QString itemKey,
                                       bool *accepted, std::shared_ptr<PlayerControlsShared> shared)
{
    // If this throws, *accepted stays false and the caller has nothing to undo in the player.
    co_await player->setProperty(property, SyncOffsetControlState::secondsText(value));
    *accepted = true;
    const qint64 ms = qint64(std::llround(value));
    if (onChanged)
        co_await onChanged(ms);
    // Reached only when the opener's step did not throw, so a value the opener refused is not
    // noted as applied.
    if (!itemKey.isEmpty())
        shared->appliedSyncOffsets.insert(appliedKey(itemKey, property), ms);
}

} // namespace

std::optional<qint64> lastAppliedSyncOffset(const Player &player, const QString &itemKey, const QString &property)
{
    const QHash<QString, qint64> &applied = player.controlsShared()->appliedSyncOffsets;
    const auto it = applied.constFind(appliedKey(itemKey, property));
    return it == applied.cend() ? std::nullopt : std::optional<qint64>(*it);
}

SyncOffsetControlState::SyncOffsetControlState(QQuickItem *parent) : QQuickItem(parent)
{
    connect(this, &SyncOffsetControlState::textsChanged, this, &SyncOffsetControlState::valueTextChanged);
}

SyncOffsetControlState::~SyncOffsetControlState()
{
    // An apply may still be waiting. Ending the guards makes its later checks fail before it reads
    // members of this object.
    m_applies.end();
    m_bindings.end();
}

QString SyncOffsetControlState::secondsText(double milliseconds)
{
    // Rounded to whole milliseconds first: 49.6 becomes 50 and reads "0.05", while -1000 reads
    // "-1" and gets ".0" added.
    const double seconds = std::round(milliseconds) / 1000.0;
    QString text = QString::number(seconds, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

void SyncOffsetControlState::bind(Binding binding)
{
    // Compared before the binding is moved from. A new onChanged or itemKey alone is stored for
    // later applies but leaves both offsets and the running applies as they are.
    const bool rebound = binding.player != m_binding.player || binding.property != m_binding.property
            || binding.initialOffset != m_binding.initialOffset;
    m_binding = std::move(binding);
    if (!rebound)
        return;
    m_bindings.supersede();
    m_applies.supersede();
    m_currentOffset = double(m_binding.initialOffset);
    m_confirmedOffset = m_currentOffset;
    notifyOffset();
}

void SyncOffsetControlState::notifyOffset()
{
    Q_EMIT offsetChanged();
    Q_EMIT valueTextChanged();
    Q_EMIT canResetChanged();
}

double SyncOffsetControlState::sliderValue() const
{
    // The buttons reach 60000 while the slider ends at 10000, so an offset of 25000 shows the
    // slider at its end.
    return std::clamp(m_currentOffset, sliderMin, sliderMax);
}

QString SyncOffsetControlState::valueText() const
{
    return m_texts ? formatSyncOffset(*m_texts, m_currentOffset) : QString();
}

void SyncOffsetControlState::setCurrent(double value)
{
    if (m_currentOffset == value)
        return;
    m_currentOffset = value;
    notifyOffset();
}

void SyncOffsetControlState::dragTo(double value)
{
    setCurrent(std::clamp(value, sliderMin, sliderMax));
}

void SyncOffsetControlState::dragEnded(double value)
{
    dragTo(value);
    // Applies the clamped value that is displayed, not the raw argument.
    runDetached(applyOffset(m_currentOffset), QStringLiteral("Failed to update playback sync offset"));
}

void SyncOffsetControlState::sliderKeyStep(bool increase)
{
    // From an offset of 25000 a step down gives 9950, as the slider stands at 10000;
    // decrementOffset() would give 24950.
    const double next = std::clamp(sliderValue() + (increase ? step : -step), sliderMin, sliderMax);
    setCurrent(next);
    runDetached(applyOffset(next), QStringLiteral("Failed to update playback sync offset"));
}

void SyncOffsetControlState::decrementOffset()
{
    setCurrent(std::clamp(m_currentOffset - step, -limit, limit));
    runDetached(applyOffset(m_currentOffset), QStringLiteral("Failed to update playback sync offset"));
}

void SyncOffsetControlState::incrementOffset()
{
    setCurrent(std::clamp(m_currentOffset + step, -limit, limit));
    runDetached(applyOffset(m_currentOffset), QStringLiteral("Failed to update playback sync offset"));
}

void SyncOffsetControlState::startLongPress(double delta)
{
    // A new press replaces the one running, so two directions never tick together.
    m_longPress.stop();
    m_longPress.start(
            longPressIntervalMs,
            [this, delta] {
                setCurrent(std::clamp(m_currentOffset + delta, -limit, limit));
                runDetached(applyOffset(m_currentOffset), QStringLiteral("Failed to update playback sync offset"));
            },
            true);
}

void SyncOffsetControlState::startLongPressDecrement()
{
    startLongPress(-longPressStep);
}

void SyncOffsetControlState::startLongPressIncrement()
{
    startLongPress(longPressStep);
}

void SyncOffsetControlState::stopLongPress()
{
    m_longPress.stop();
}

void SyncOffsetControlState::resetOffset()
{
    setCurrent(0);
    runDetached(applyOffset(0), QStringLiteral("Failed to update playback sync offset"));
}

void SyncOffsetControlState::close()
{
    // Closing does not cancel a write that has begun; it only keeps its result from changing this
    // control.
    m_closed = true;
    m_bindings.supersede();
    m_applies.supersede();
    m_longPress.stop();
}

void SyncOffsetControlState::closeBar()
{
    close();
    OverlaySheetController::closeAdaptive(this);
}

QCoro::Task<void> SyncOffsetControlState::applyOffset(double value)
{
    Player *player = m_binding.player;
    if (!player)
        co_return;
    // The binding is copied before the first wait, because bind() may replace it while this
    // coroutine is suspended.
    const QString property = m_binding.property;
    const std::function<QCoro::Task<void>(qint64)> onChanged = m_binding.onChanged;
    const QString itemKey = m_binding.itemKey;
    const std::shared_ptr<LatestAsyncWrite<QString>> writes = syncOffsetWrites(player);
    const int ticket = writes->begin(property);
    const LifeGuard::Token apply = m_applies.begin();
    // Unlike the apply token, this one outlasts newer applies. If 50 is taken after 100 was begun,
    // 50 is still confirmed, and a failure of 100 returns to it.
    const LifeGuard::Token binding = m_bindings.current();
    const LifeGuard::Token life = m_applies.token();
    const auto stillBound = [this, life, player, property] {
        // life must be tested first: the other terms read members, which are gone once the control
        // is destroyed.
        return life.alive() && !m_closed && m_binding.player == player && m_binding.property == property;
    };
    // Whether the player took the value before the on-changed step.
    auto accepted = std::make_shared<bool>(false);
    const std::shared_ptr<PlayerControlsShared> shared = player->controlsShared();
    // Kept in a named local because a lambda coroutine reads its captures from the lambda object,
    // which must outlive the wait.
    auto steps = [player, property, value, onChanged, itemKey, accepted, stillBound, binding, this,
                  shared]() -> QCoro::Task<void> {
        co_await applySyncOffsetSteps(player, property, value, onChanged, itemKey, accepted.get(), shared);
        if (stillBound() && binding.alive())
            m_confirmedOffset = value;
    };
    std::exception_ptr failure;
    try {
        co_await writes->commitIfLatest(property, ticket, steps);
        co_return;
    } catch (...) {
        // Stored and handled below, since co_await is not allowed inside a catch block.
        failure = std::current_exception();
    }
    appLogger(lcVideoControls()).warning(QStringLiteral("Failed to update playback sync offset"), errorText(failure));
    // When a newer apply has begun, the display belongs to it and is not moved back.
    if (!stillBound() || !apply.alive())
        co_return;
    const double confirmed = m_confirmedOffset;
    // The player took a value the opener did not keep: it gets the one last
    // kept again before the display returns to it.
    if (*accepted) {
        try {
            // With 0 confirmed, a 50 that the player took but the opener refused is followed by
            // "0.0". If this write fails too, it is logged and the display still returns.
            co_await player->setProperty(property, secondsText(confirmed));
        } catch (...) {
            appLogger(lcVideoControls())
                    .warning(QStringLiteral("Failed to update playback sync offset"),
                             errorText(std::current_exception()));
        }
        // Checked again because the control may have changed during the write above.
        if (!stillBound() || !apply.alive())
            co_return;
    }
    setCurrent(confirmed);
}

} // namespace zorvan
