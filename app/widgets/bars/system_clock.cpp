/*
 * Keeps a local time and its formatted text current by chaining one-shot timers: each tick reads
 * the time source, signals the change and arms the next timer from the value just read. A return
 * to the active application state ticks at once and replaces the pending timer. After stop() no
 * tick takes effect.
 */
#include "app/widgets/bars/system_clock.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"

#include <QGuiApplication>

namespace zorvan {

qint64 msToNextMinute(const QDateTime &localNow)
{
    const QTime time = localNow.time();
    // Seconds and milliseconds are dropped here: 10:15:42.300 gives 10:15:00.000, so the result is
    // 17700. Exactly on a minute the result is 60000, not 0, so a tick on the boundary doesn't
    // fire again at once.
    const QDateTime minuteStart(localNow.date(), QTime(time.hour(), time.minute()), localNow.timeSpec());
    return localNow.msecsTo(minuteStart.addSecs(60));
}

SystemClockState::SystemClockState(QObject *parent)
    : SystemClockState([] { return appClock().now().toLocalTime(); }, parent)
{}

SystemClockState::SystemClockState(TimeSource timeSource, QObject *parent)
    : QObject(parent), m_timeSource(std::move(timeSource)), m_use24Hour(platformUses24HourClock())
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycle = connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                resumed();
        });
    }
    m_now = m_timeSource();
    scheduleTick();
}

SystemClockState::~SystemClockState()
{
    stop();
}

void SystemClockState::stop()
{
    m_stopped = true;
    m_timer.stop();
    disconnect(m_lifecycle);
}

bool SystemClockState::hasPendingTick() const
{
    return m_timer.isActive();
}

void SystemClockState::scheduleTick()
{
    m_timer.stop();
    m_timer.start(msToNextMinute(m_now), [this] { tickNow(); });
}

void SystemClockState::tickNow()
{
    // resumed() can still be called after stop(); without this check it would arm the timer again.
    if (m_stopped)
        return;
    m_now = m_timeSource();
    Q_EMIT nowChanged();
    Q_EMIT textChanged();
    scheduleTick();
}

void SystemClockState::resumed()
{
    tickNow();
}

QString SystemClockState::text() const
{
    return m_texts ? formatClockTime(*m_texts, m_now, m_use24Hour) : QString();
}

void SystemClockState::setUse24Hour(bool value)
{
    if (m_use24Hour == value)
        return;
    m_use24Hour = value;
    Q_EMIT use24HourChanged();
    Q_EMIT textChanged();
}

QObject *SystemClockState::texts() const
{
    return m_texts.data();
}

void SystemClockState::setTexts(QObject *texts)
{
    // An object of another type clears the table just as null does, and text() is then empty.
    m_texts = qobject_cast<i18n::Translations *>(texts);
    Q_EMIT textsChanged();
    Q_EMIT textChanged();
}

} // namespace zorvan
