#include "app/screens/video_player/watch_together/video_player_watch_together_overlays.h"

#include "app/i18n/translations.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/watch_together/watch_together_log.h"

namespace zorvan {

QString waitingForParticipantsLabel(const QStringList &names, const i18n::Translations &texts)
{
    const i18n::TranslationsWatchTogether &t = *texts.watchTogether();
    if (names.isEmpty())
        return t.waitingForParticipants();
    QString who;
    if (names.size() > 2)
        who = names.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" +") + QString::number(names.size() - 2);
    else
        who = names.join(QStringLiteral(", "));
    return t.waitingForName({.name = who});
}

QString participantNoticeText(const ParticipantEvent &event, const i18n::Translations &texts)
{
    const i18n::TranslationsWatchTogether &t = *texts.watchTogether();
    const QString &name = event.displayName;
    switch (event.type) {
    case ParticipantEventType::joined:
        return t.participantJoined({.name = name});
    case ParticipantEventType::left:
        return t.participantLeft({.name = name});
    case ParticipantEventType::paused:
        return t.participantPaused({.name = name});
    case ParticipantEventType::resumed:
        return t.participantResumed({.name = name});
    case ParticipantEventType::seeked:
        return t.participantSeeked({.name = name});
    case ParticipantEventType::buffering:
        return t.participantBuffering({.name = name});
    case ParticipantEventType::needsUpdate:
        return t.participantNeedsUpdate({.name = name});
    case ParticipantEventType::resumedWithout:
        return t.resumingWithout({.name = name});
    case ParticipantEventType::throttled:
        return t.participantThrottled({.name = name});
    }
    return name;
}

// ---- the participant notices -----------------------------------------------

ParticipantNotificationOverlayState::ParticipantNotificationOverlayState(QObject *parent) : QAbstractListModel(parent)
{}

ParticipantNotificationOverlayState::~ParticipantNotificationOverlayState()
{
    m_subscription.cancel();
    m_life.end();
}

void ParticipantNotificationOverlayState::setProvider(WatchTogetherProvider *provider)
{
    if (m_provider == provider)
        return;
    m_provider = provider;
    Q_EMIT providerChanged();
    if (m_complete)
        subscribe();
}

QObject *ParticipantNotificationOverlayState::texts() const
{
    return m_texts.data();
}

void ParticipantNotificationOverlayState::setTexts(QObject *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    setTranslations(qobject_cast<i18n::Translations *>(texts));
    Q_EMIT textsChanged();
}

void ParticipantNotificationOverlayState::setTranslations(const i18n::Translations *texts)
{
    m_translations = texts;
    if (!m_entries.empty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {TextRole});
}

void ParticipantNotificationOverlayState::componentComplete()
{
    m_complete = true;
    subscribe();
}

void ParticipantNotificationOverlayState::subscribe()
{
    if (!m_provider) {
        appLogger(lcWatchTogether()).debug(QStringLiteral("WatchTogetherOverlay: provider unavailable"));
        setEvents(nullptr);
        return;
    }
    setEvents(&m_provider->participantEvents);
}

void ParticipantNotificationOverlayState::setEvents(BaseNotifier<ParticipantEvent> *events)
{
    m_subscription.cancel();
    m_events = events;
    if (!events)
        return;
    m_subscription = events->listen([this](const ParticipantEvent &event) { onEvent(event); });
}

void ParticipantNotificationOverlayState::onEvent(const ParticipantEvent &event)
{
    const int id = m_nextId++;
    beginInsertRows(QModelIndex(), count(), count());
    m_entries.push_back({.id = id, .event = event});
    endInsertRows();
    Q_EMIT countChanged();
    m_clock->schedule(noticeDurationMs, [this, id, life = m_life.token()] {
        if (life.alive())
            removeEntry(id);
    });
}

void ParticipantNotificationOverlayState::removeEntry(int id)
{
    for (int row = 0; row < count(); ++row) {
        if (m_entries[size_t(row)].id != id)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_entries.erase(m_entries.begin() + row);
        endRemoveRows();
        Q_EMIT countChanged();
        return;
    }
}

int ParticipantNotificationOverlayState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ParticipantNotificationOverlayState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NotificationEntry &entry = m_entries[size_t(index.row())];
    switch (role) {
    case EntryIdRole:
        return entry.id;
    case TextRole:
        return m_translations ? participantNoticeText(entry.event, *m_translations) : entry.event.displayName;
    default:
        return {};
    }
}

QHash<int, QByteArray> ParticipantNotificationOverlayState::roleNames() const
{
    return {{EntryIdRole, "entryId"}, {TextRole, "text"}};
}

// ---- the waiting pill ------------------------------------------------------

void WaitingForParticipantsIndicatorState::setWaiting(bool waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    Q_EMIT waitingChanged();
    update();
}

void WaitingForParticipantsIndicatorState::setNames(const QStringList &names)
{
    if (m_names == names)
        return;
    m_names = names;
    Q_EMIT namesChanged();
    update();
}

QObject *WaitingForParticipantsIndicatorState::texts() const
{
    return m_texts.data();
}

void WaitingForParticipantsIndicatorState::setTexts(QObject *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    Q_EMIT textsChanged();
    setTranslations(qobject_cast<i18n::Translations *>(texts));
}

void WaitingForParticipantsIndicatorState::setTranslations(const i18n::Translations *texts)
{
    m_translations = texts;
    update();
}

void WaitingForParticipantsIndicatorState::update()
{
    const bool shown = m_waiting && m_translations;
    const QString label = shown ? waitingForParticipantsLabel(m_names, *m_translations) : QString();
    if (shown == m_shown && label == m_label)
        return;
    m_shown = shown;
    m_label = label;
    Q_EMIT pillChanged();
}

} // namespace zorvan
