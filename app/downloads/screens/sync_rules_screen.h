#pragma once

#include "app/connection/connection.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/dialogs/sync_rule_dialogs.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// What the sync rules screen reads besides the rules: the resolved metadata
// of the downloads, the servers as the multi-server manager knows them and
// the stored connections. UI thread only.
class SyncRulesScreenEnvironment
{
public:
    virtual ~SyncRulesScreenEnvironment() = default;
    virtual DownloadRequests &downloads() = 0;
    virtual DownloadDialogHost &dialogs() = 0;
    // The downloads metadata (with the offline watch state) under a key.
    virtual std::optional<MediaItem> resolvedMetadata(const QString &globalKey) const = 0;
    // The name of the client registered for the server; empty without one.
    virtual QString registeredServerName(const QString &serverId) const = 0;
    virtual bool hasAuthError(const QString &serverId) const = 0;
    // Registered and visible for the current profile.
    virtual bool isServerVisible(const QString &serverId) const = 0;
    virtual bool isServerOnline(const QString &serverId) const = 0;
    virtual QList<Connection> storedConnections() const = 0;
    // Keyboard, D-pad or remote input.
    virtual bool isKeyboardMode() const = 0;
    // Called on every change of the downloads state, the servers or the
    // stored connections; an empty listener stops the calls.
    virtual void setChangeListener(std::function<void()> listener) = 0;
};

// One tile of the list: what it shows of its rule.
struct SyncRuleTile
{
    QString ruleKey;
    QString title;
    QString subtitle; // "Keep 2 unwatched", "Syncing all items", ...
    QString serverContext; // "Server: <name> • <status>"
    bool enabled = true;
    bool isList = false;
    int icon = 0;
};

// The tiles, one per rule in the order the downloads state keeps them.
class SyncRulesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by SyncRulesScreen")

public:
    enum Role { RuleKeyRole = Qt::UserRole + 1, TitleRole, SubtitleRole, ServerContextRole, EnabledRole, IconRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SyncRuleTile> &tiles() const { return m_tiles; }
    // Replaces the tiles: rows whose rule stayed in place change in place.
    void setTiles(QList<SyncRuleTile> tiles);

private:
    QList<SyncRuleTile> m_tiles;
};

// The swipe-to-delete frame around a tile: a drag to the left reveals the
// 88 px delete button behind it. At the end of a drag the frame opens fully
// when more than 44 px show or the fling was faster than 500 px/s to the
// left, and closes otherwise.
class SyncRuleSwipeFrame : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal revealedWidth READ revealedWidth NOTIFY revealedWidthChanged)
    Q_PROPERTY(qreal actionWidth READ actionWidth CONSTANT)

public:
    static constexpr qreal maxReveal = 88;
    static constexpr qreal openThreshold = 44;
    static constexpr qreal flingVelocity = -500; // px/s, to the left

    using QObject::QObject;
    qreal revealedWidth() const { return m_width; }
    qreal actionWidth() const { return maxReveal; }

    // A horizontal movement of the drag (negative to the left).
    Q_INVOKABLE void dragUpdate(qreal dx);
    // The drag ended with this horizontal velocity (px/s).
    Q_INVOKABLE void dragEnd(qreal velocityX);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void revealedWidthChanged();

private:
    void setWidth(qreal width);
    qreal m_width = 0;
};

// The screen of the active profile's sync rules: each with its server and
// state, a switch to turn it on or off, a tap to edit it (its count, or a
// list rule's filter) and the swipe frame to remove it. Rebuilds its tiles
// whenever the downloads state or the servers change (`reload`).
class SyncRulesScreen : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SyncRulesScreenState)
    QML_UNCREATABLE("made by the sync rules route")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY emptyChanged)
    Q_PROPERTY(bool focusFirstTile READ focusFirstTile CONSTANT)
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)
    Q_PROPERTY(QString deleteTooltip READ deleteTooltip CONSTANT)
    Q_PROPERTY(zorvan::SyncRulesModel *rules READ rules CONSTANT)

public:
    static constexpr int emptyIcon = 0xE627;
    static constexpr int emptyIconSize = 80;

    explicit SyncRulesScreen(std::shared_ptr<SyncRulesScreenEnvironment> environment, QObject *parent = nullptr);
    ~SyncRulesScreen() override;

    QString title() const;
    QString emptyText() const;
    QString deleteText() const;
    QString deleteTooltip() const;
    bool isEmpty() const { return m_model.rowCount() == 0; }
    bool focusFirstTile() const { return m_environment->isKeyboardMode(); }
    SyncRulesModel *rules() { return &m_model; }

    // Reads the rules and the servers again.
    Q_INVOKABLE void reload();
    // The switch of the tile at `row`.
    Q_INVOKABLE void setRuleEnabled(int row, bool enabled);
    // A tap on the tile: edits the rule.
    Q_INVOKABLE void activate(int row);
    // The swipe frame's delete button.
    Q_INVOKABLE void remove(int row);

    // The tile of a rule (also for tests).
    SyncRuleTile tileFor(const db::SyncRuleItem &rule) const;
    // Awaitable forms of the intents.
    QCoro::Task<void> setRuleEnabledNow(QString ruleKey, bool enabled);
    QCoro::Task<void> activateNow(QString ruleKey);
    QCoro::Task<void> removeNow(QString ruleKey);

Q_SIGNALS:
    void emptyChanged();

private:
    struct ServerInfo
    {
        QString label;
        bool known = false;
    };
    QString tileTitle(const db::SyncRuleItem &rule) const;
    ServerInfo serverLabel(const db::SyncRuleItem &rule) const;
    QString serverStatus(const db::SyncRuleItem &rule, const ServerInfo &info) const;
    std::optional<MediaItem> ruleMetadata(const db::SyncRuleItem &rule) const;
    QString keyAt(int row) const;

    std::shared_ptr<SyncRulesScreenEnvironment> m_environment;
    SyncRulesModel m_model;
    LifeGuard m_life;
};

// Pushes the sync rules page over `from` on its nearest navigator; completes
// when the page is popped.
QCoro::Task<void> openSyncRulesScreen(QQuickItem *from, std::shared_ptr<SyncRulesScreenEnvironment> environment);

} // namespace zorvan
