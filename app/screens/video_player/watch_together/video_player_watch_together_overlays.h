#pragma once

// The watch-together signs over the picture: the participant notices near
// the top (each for 3 s) and the waiting pill's text near the bottom. The
// player's VideoPlayerWatchTogetherOverlays.qml draws them over these states.

#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/watch_together/models/participant.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <deque>

namespace zorvan {

namespace i18n {
class Translations;
}

class WatchTogetherProvider;

// What the waiting pill says for the names the group waits for: "Waiting for
// others to load..." without names, else "Waiting for Ann, Bo..." and past
// two names "Waiting for Ann, Bo +2...".
QString waitingForParticipantsLabel(const QStringList &names, const i18n::Translations &texts);

// The notice of one event: "Ann joined", "Resuming without Ann" and so on.
QString participantNoticeText(const ParticipantEvent &event, const i18n::Translations &texts);

// The participant notices: every event of the provider's participant stream
// shows for 3 s from its arrival, oldest first, with no limit on how many
// show at once. A new provider (or none) renews the subscription; without a
// provider it says so once in the log and shows nothing. Rows: `entryId`
// (the notice's number, from 0) and `text`. UI thread only.
class ParticipantNotificationOverlayState : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("app/watch_together/providers/watch_together_provider.h")
    Q_PROPERTY(zorvan::WatchTogetherProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr qint64 noticeDurationMs = 3000;
    enum Role { EntryIdRole = Qt::UserRole + 1, TextRole };

    struct NotificationEntry
    {
        int id = 0;
        ParticipantEvent event;
    };

    explicit ParticipantNotificationOverlayState(QObject *parent = nullptr);
    ~ParticipantNotificationOverlayState() override;

    WatchTogetherProvider *provider() const { return m_provider; }
    void setProvider(WatchTogetherProvider *provider);
    QObject *texts() const;
    void setTexts(QObject *texts);
    // The events to show; none: nothing shows. What setProvider uses (tests
    // hand a notifier of their own).
    void setEvents(BaseNotifier<ParticipantEvent> *events);
    // The clock of the 3 s removals (before the first event; tests).
    void setClock(Clock &clock) { m_clock = &clock; }
    void setTranslations(const i18n::Translations *texts);

    int count() const { return int(m_entries.size()); }
    const std::deque<NotificationEntry> &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void providerChanged();
    void textsChanged();
    void countChanged();

private:
    void subscribe();
    void onEvent(const ParticipantEvent &event);
    void removeEntry(int id);

    QPointer<WatchTogetherProvider> m_provider;
    QPointer<QObject> m_texts;
    const i18n::Translations *m_translations = nullptr;
    BaseNotifier<ParticipantEvent> *m_events = nullptr;
    NotifierSubscription m_subscription;
    Clock *m_clock = &appClock();
    std::deque<NotificationEntry> m_entries;
    int m_nextId = 0;
    bool m_complete = false;
    LifeGuard m_life;
};

// The waiting pill: shown while the group waits for participants, with the
// text of `waitingForParticipantsLabel` for the names; `pillChanged` fires
// only when the pair (shown, label) changes. QML binds `waiting` and `names`
// to the provider. UI thread only.
class WaitingForParticipantsIndicatorState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool waiting READ waiting WRITE setWaiting NOTIFY waitingChanged)
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY namesChanged)
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY pillChanged)
    Q_PROPERTY(QString label READ label NOTIFY pillChanged)

public:
    using QObject::QObject;

    bool waiting() const { return m_waiting; }
    void setWaiting(bool waiting);
    QStringList names() const { return m_names; }
    void setNames(const QStringList &names);
    QObject *texts() const;
    void setTexts(QObject *texts);
    void setTranslations(const i18n::Translations *texts);
    bool shown() const { return m_shown; }
    // Empty while not shown.
    QString label() const { return m_label; }

Q_SIGNALS:
    void waitingChanged();
    void namesChanged();
    void textsChanged();
    void pillChanged();

private:
    void update();

    bool m_waiting = false;
    QStringList m_names;
    QPointer<QObject> m_texts;
    const i18n::Translations *m_translations = nullptr;
    bool m_shown = false;
    QString m_label;
};

} // namespace zorvan
