/*
 * Presents the state of a sleep timer service and passes the user's choices on to it. A change of
 * the service or of the texts runs timerChanged(), which rebuilds the duration rows and signals
 * the properties to be read again. Choosing a duration or the end of the video hands the service a
 * pause callback, then closes the sheet and shows a notice outside it. Without a service the
 * queries report nothing set and the two select methods return at once.
 */
#include "app/video_controls/widgets/sleep_timer_content.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/mpv/player.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/sheets/sheet_frame.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/snack_bar.h"

#include <QVariantMap>

namespace zorvan {

const QList<int> &SleepTimerContentState::durationMinutes()
{
    static const QList<int> minutes = {5, 10, 15, 30, 45, 60, 90, 120};
    return minutes;
}

SleepTimerContentState::SleepTimerContentState(QQuickItem *parent)
    : QQuickItem(parent), m_durations(new KeyedListModel(QStringLiteral("minutes"), {}, this))
{
    connect(this, &SleepTimerContentState::textsChanged, this, &SleepTimerContentState::timerChanged);
    m_durations->setItems(durationRows());
}

void SleepTimerContentState::setInputs(Inputs inputs)
{
    // The former service is let go first, or its changes would still refresh this view.
    QObject::disconnect(m_serviceConnection);
    m_inputs = std::move(inputs);
    if (m_inputs.service)
        m_serviceConnection =
                connect(m_inputs.service, &SleepTimerService::changed, this, &SleepTimerContentState::timerChanged);
    // Runs for a null service too, so the rows and the status of the former one are cleared.
    timerChanged();
}

void SleepTimerContentState::timerChanged()
{
    m_durations->setItems(durationRows());
    Q_EMIT statusChanged();
    Q_EMIT statusMessageChanged();
    Q_EMIT choicesChanged();
}

bool SleepTimerContentState::statusVisible() const
{
    const SleepTimerService *s = m_inputs.service;
    // remainingMs() is tested for presence, not for its amount, so a countdown at 0 ms still
    // counts as one.
    return s && s->isActive() && (s->remainingMs() || s->endOfVideoArmed());
}

bool SleepTimerContentState::hasRemaining() const
{
    return m_inputs.service && m_inputs.service->remainingMs().has_value();
}

QString SleepTimerContentState::statusMessage() const
{
    if (!m_texts || !m_inputs.service)
        return {};
    if (const std::optional<qint64> remaining = m_inputs.service->remainingMs())
        return m_texts->videoControls()->playbackWillPauseIn(
                {.duration = formatDurationWithSeconds(*m_texts, milliseconds(*remaining))});
    // Reached whenever there is no countdown, even with no timer active; statusVisible() tells
    // whether the message applies.
    return m_texts->videoControls()->playbackWillPauseAtEnd();
}

bool SleepTimerContentState::endOfVideoSelected() const
{
    return m_inputs.service && m_inputs.service->endOfVideoArmed();
}

std::optional<int> SleepTimerContentState::selectedMinutes() const
{
    const SleepTimerService *s = m_inputs.service;
    if (!s || !s->isActive() || s->endOfVideoArmed() || !s->lastDurationMs())
        return std::nullopt;
    // A last duration of 1800000 ms gives 30. One that is not in durationMinutes(), such as 20
    // minutes, marks no row.
    return int(*s->lastDurationMs() / 60000);
}

QString SleepTimerContentState::durationLabel(int minutes) const
{
    // The unit words written out: 90 minutes read in hours and minutes.
    return m_texts ? formatDurationTextual(*m_texts, qint64(minutes) * 60000, false) : QString();
}

QVariantList SleepTimerContentState::durationRows() const
{
    const std::optional<int> selected = selectedMinutes();
    QVariantList rows;
    for (int minutes : durationMinutes()) {
        rows.append(QVariantMap{{QStringLiteral("minutes"), minutes},
                                {QStringLiteral("label"), durationLabel(minutes)},
                                {QStringLiteral("selected"), selected == minutes}});
    }
    return rows;
}

std::function<void()> SleepTimerContentState::pauseAction() const
{
    // The callback holds the player and not this item, because the sheet closes right after the
    // timer is set and the callback runs later.
    Player *player = m_inputs.player;
    return [player] {
        if (player)
            runDetached(player->pause(), QStringLiteral("Sleep timer pause failed"));
    };
}

void SleepTimerContentState::selectEndOfVideo()
{
    if (!m_inputs.service)
        return;
    m_inputs.service->armEndOfVideo(pauseAction());
    const QString label = m_texts ? m_texts->videoControls()->sleepTimerEndOfVideo() : QString();
    const QString notice = m_texts ? m_texts->messages()->sleepTimerSet({.label = label}) : QString();
    // Looked up while this item is still on its sheet. The QPointer becomes null if the found item
    // is destroyed during the close, and then no notice is shown.
    QPointer<QQuickItem> context = outsideSheet(this);
    OverlaySheetController::closeAdaptive(this);
    if (context && !notice.isEmpty())
        showSuccessSnackBar(context, notice);
}

void SleepTimerContentState::selectDuration(int minutes)
{
    if (!m_inputs.service)
        return;
    // Widened before the multiplication; 90 minutes are 5400000 ms.
    m_inputs.service->startTimer(qint64(minutes) * 60000, pauseAction());
    const QString label = durationLabel(minutes);
    // The text is built before the sheet closes. Without texts it is empty, and the timer starts
    // with no notice.
    const QString notice = m_texts ? m_texts->messages()->sleepTimerSet({.label = label}) : QString();
    QPointer<QQuickItem> context = outsideSheet(this);
    OverlaySheetController::closeAdaptive(this);
    if (context && !notice.isEmpty())
        showSuccessSnackBar(context, notice);
}

void SleepTimerContentState::addTime()
{
    if (m_inputs.service)
        m_inputs.service->extendTimer();
}

void SleepTimerContentState::cancelTimer()
{
    if (m_inputs.service)
        m_inputs.service->cancelTimer();
    // Runs even without a service, so Cancel can still close the sheet.
    if (m_inputs.onCancel)
        m_inputs.onCancel();
}

} // namespace zorvan
