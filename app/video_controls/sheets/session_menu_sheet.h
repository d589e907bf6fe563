#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/watch_together/models/participant.h"
#include "app/watch_together/models/playback_state.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class WatchTogetherProvider;

// What the session menu shows, read from the provider once when it opens.
struct SessionMenuSnapshot
{
    bool isHost = false;
    // The room code; none without a session.
    std::optional<QString> sessionCode;
    // None without a session.
    std::optional<ControlMode> controlMode;
    QList<Participant> participants;
};

SessionMenuSnapshot sessionMenuSnapshot(const WatchTogetherProvider &provider);

// The confirmation the menu asks before it ends (host) or leaves (guest) the session.
ConfirmDialogRequest sessionLeaveConfirmation(bool isHost, const i18n::Translations &texts);

// The menu's participants in the provider's order. Roles: `displayName`,
// `isHost`, `isBuffering`.
class SessionMenuParticipantsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session menu")

public:
    enum Role { DisplayNameRole = Qt::UserRole + 1, IsHostRole, IsBufferingRole };

    using QAbstractListModel::QAbstractListModel;

    void setParticipants(QList<Participant> participants);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Participant> m_participants;
};

// The session menu sheet (SessionMenuSheet.qml) over the player: the room
// code with its copy, the participants, and the end (host) or leave (guest)
// action behind a confirmation. It shows the provider's state as it was when
// the sheet opened and does not follow later changes. UI thread only.
class SessionMenuSheetState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(bool tvMode READ tvMode NOTIFY tvModeChanged)
    Q_PROPERTY(bool isHost READ isHost NOTIFY roleChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(QString sessionCode READ sessionCode NOTIFY sessionChanged)
    // "Host controls" or "Anyone controls"; host controls without a session.
    Q_PROPERTY(bool anyoneControls READ anyoneControls NOTIFY roleChanged)
    Q_PROPERTY(zorvan::SessionMenuParticipantsModel *participants READ participants CONSTANT)

public:
    // The places the sheet reaches outside itself; each one left empty is the
    // application's own (the system clipboard, the snack bar above the sheet,
    // the confirm dialog, the sheet host's close).
    struct Hooks
    {
        std::function<bool(const QString &)> writeClipboard;
        std::function<void(const QString &)> showSuccess;
        std::function<QCoro::Task<bool>(ConfirmDialogRequest)> confirm;
        std::function<void()> closeSheet;
    };

    explicit SessionMenuSheetState(QQuickItem *parent = nullptr);
    ~SessionMenuSheetState() override;

    // The snapshot the sheet shows, and the leave its action starts.
    void setSnapshot(SessionMenuSnapshot snapshot, bool tvMode, std::function<QCoro::Task<void>()> leave);
    void setProvider(WatchTogetherProvider *provider, bool tvMode);
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    QObject *texts() const;
    void setTexts(QObject *texts);
    void setTranslations(const i18n::Translations *texts) { m_translations = texts; }

    bool tvMode() const { return m_tvMode; }
    bool isHost() const { return m_snapshot.isHost; }
    bool hasSession() const { return m_snapshot.sessionCode.has_value(); }
    QString sessionCode() const { return m_snapshot.sessionCode.value_or(QString()); }
    bool anyoneControls() const { return m_snapshot.controlMode == ControlMode::anyone; }
    SessionMenuParticipantsModel *participants() const { return m_participants; }

    // Puts exactly the code on the clipboard and says so in a success snack
    // bar; the sheet stays open.
    Q_INVOKABLE void copySessionCode();
    // Asks first; on a yes closes the sheet and starts the leave without
    // waiting for it (a failure is logged). Anything else keeps the sheet.
    Q_INVOKABLE void confirmLeave();
    QCoro::Task<void> confirmLeaveFlow();

Q_SIGNALS:
    void textsChanged();
    // What a new snapshot changed: the layout, the user's role, the room.
    void tvModeChanged();
    void roleChanged();
    void sessionChanged();

private:
    QVariantList tvModeSection() const { return {m_tvMode}; }
    QVariantList roleSection() const { return {isHost(), anyoneControls()}; }
    QVariantList sessionSection() const { return {hasSession(), sessionCode()}; }

    // Declared first, so it goes last.
    NotifySections<SessionMenuSheetState> m_sections{
            *this,
            {{&SessionMenuSheetState::tvModeSection, &SessionMenuSheetState::tvModeChanged},
             {&SessionMenuSheetState::roleSection, &SessionMenuSheetState::roleChanged},
             {&SessionMenuSheetState::sessionSection, &SessionMenuSheetState::sessionChanged}}};
    SessionMenuSnapshot m_snapshot;
    bool m_tvMode = false;
    std::function<QCoro::Task<void>()> m_leave;
    SessionMenuParticipantsModel *m_participants;
    Hooks m_hooks;
    QPointer<QObject> m_texts;
    const i18n::Translations *m_translations = nullptr;
    LifeGuard m_life;
};

} // namespace zorvan
