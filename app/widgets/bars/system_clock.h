#pragma once

#include "app/utils/clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan::i18n {
class Translations;
}

namespace zorvan {

// The milliseconds from `localNow` to the next minute boundary (the start of
// its minute plus 60 s).
qint64 msToNextMinute(const QDateTime &localNow);

// A one-line clock that changes exactly at minute boundaries: one one-shot
// timer on the app clock at a time, and a tick at once when the application
// is resumed (after sleep). SystemClock.qml shows `text`. UI thread only.
class SystemClockState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool use24Hour READ use24Hour WRITE setUse24Hour NOTIFY use24HourChanged)
    // The table the time is formatted with (Texts.current).
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)

public:
    using TimeSource = std::function<QDateTime()>;

    // `timeSource` gives the current local time; by default the app clock's.
    explicit SystemClockState(QObject *parent = nullptr);
    SystemClockState(TimeSource timeSource, QObject *parent = nullptr);
    ~SystemClockState() override;

    QDateTime now() const { return m_now; }
    QString text() const;
    bool use24Hour() const { return m_use24Hour; }
    void setUse24Hour(bool value);
    QObject *texts() const;
    void setTexts(QObject *texts);

    // The application came back to the resumed state.
    Q_INVOKABLE void resumed();
    // Stops the timer and the lifecycle subscription for good.
    void stop();
    bool hasPendingTick() const;

Q_SIGNALS:
    void nowChanged();
    // With each tick and each change of the hour cycle or the texts.
    void textChanged();
    void use24HourChanged();
    void textsChanged();

private:
    void scheduleTick();
    void tickNow();

    TimeSource m_timeSource;
    QDateTime m_now;
    bool m_use24Hour = false;
    bool m_stopped = false;
    QPointer<i18n::Translations> m_texts;
    ClockTimer m_timer;
    QMetaObject::Connection m_lifecycle;
};

} // namespace zorvan
