#pragma once

#include "app/companion_remote/models/remote_command.h"
#include "app/companion_remote/screens/discovery_view.h"
#include "app/companion_remote/screens/dpad_geometry.h"
#include "app/navigation/screen_routes.h"
#include "app/utils/async/life_guard.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

class AppContext;
class CompanionRemoteProvider;

// What the remote screen reads and asks of the companion remote around it:
// the session's state, sending one command, the reconnect and leave actions,
// the disconnect confirmation, the discovery view shown while not connected,
// and the form factor. The application's is made over the session's
// provider; tests script it.
class MobileRemoteScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isReconnecting() const = 0;
    virtual bool isConnected() const = 0;
    // The reconnect attempts scheduled so far (1 during the first).
    virtual int reconnectAttempts() const = 0;
    // The steered instance's player is open.
    virtual bool playerActive() const = 0;
    virtual bool hasConnectedDevice() const = 0;
    virtual QString connectedDeviceName() const = 0;
    virtual QString connectedDevicePlatform() const = 0;
    // Anything but a phone: the remote keeps to a centred column.
    virtual bool isDesktop() const = 0;

    virtual void sendCommand(RemoteCommandType type, std::optional<QVariantMap> data) = 0;
    virtual QCoro::Task<void> cancelReconnect() = 0;
    virtual QCoro::Task<void> retryReconnectNow() = 0;
    virtual QCoro::Task<void> leaveSession() = 0;
    // Asks "Do you want to disconnect from the remote session?"; true when confirmed.
    virtual QCoro::Task<bool> confirmDisconnect() = 0;
    // A new discovery view's state for DiscoveryView.qml, owned by `parent`;
    // none where there is no discovery.
    virtual DiscoveryViewState *createDiscoveryView(QObject *parent) = 0;
    virtual const i18n::Translations &texts() const = 0;

Q_SIGNALS:
    // Any of the values above changed.
    void changed();
};

// The buttons of one group of the remote (the tab chips, the More cards):
// their label, icon glyph and the command each sends (none: the card only
// opens the search sheet).
class RemoteActionListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the remote screen's buttons")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Action
    {
        QString label;
        int icon = 0;
        std::optional<RemoteCommandType> command;
        // The search sheet opens after the command (if any) is sent.
        bool opensSearch = false;
        bool operator==(const Action &) const = default;
    };
    enum Role { LabelRole = Qt::UserRole + 1, IconRole, CommandRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_actions.size()); }
    const std::vector<Action> &actions() const { return m_actions; }
    const Action *at(int row) const;
    // Replaces the rows (a reset; nothing when they are equal).
    void setActions(std::vector<Action> actions);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<Action> m_actions;
};

// The remote screen's state (MobileRemoteScreen.qml): which body shows (the
// reconnecting panel, the remote control or the discovery view), the chosen
// tab of the remote control, the tab chips and More cards for the host's
// player state, the round D-pad's geometry and hit test, and every command
// the controls send. The body follows each change of the environment; the
// tab survives the player opening or closing but not a switch away from the
// remote control.
class MobileRemoteScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its environment")
    Q_PROPERTY(zorvan::MobileRemoteScreenState::Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY connectionChanged)
    Q_PROPERTY(bool playerActive READ playerActive NOTIFY connectionChanged)
    Q_PROPERTY(int reconnectAttempts READ reconnectAttempts NOTIFY connectionChanged)
    // "Attempt <n> of 5".
    Q_PROPERTY(QString attemptText READ attemptText NOTIFY connectionChanged)
    Q_PROPERTY(bool hasConnectedDevice READ hasConnectedDevice NOTIFY deviceChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceChanged)
    Q_PROPERTY(QString devicePlatform READ devicePlatform NOTIFY deviceChanged)
    Q_PROPERTY(bool isDesktop READ isDesktop NOTIFY deviceChanged)
    // The tab chips of the Remote tab: empty while the host's player is open.
    Q_PROPERTY(zorvan::RemoteActionListModel *tabChips READ tabChips CONSTANT)
    Q_PROPERTY(zorvan::RemoteActionListModel *moreCards READ moreCards CONSTANT)
    // The discovery view's state while the discovery view shows, else null.
    Q_PROPERTY(zorvan::DiscoveryViewState *discoveryView READ discoveryView NOTIFY discoveryViewChanged)
    Q_PROPERTY(qreal dpadSize READ dpadSize CONSTANT)

public:
    enum class Body { discovery, reconnecting, remote };
    Q_ENUM(Body)
    enum Tab { remoteTab = 0, playTab = 1, moreTab = 2 };
    // What dpadPartAt answers besides a zone index 0-3.
    static constexpr int dpadCentre = 4;
    static constexpr int dpadNothing = -1;

    explicit MobileRemoteScreenState(MobileRemoteScreenEnvironment &environment, QObject *parent = nullptr);
    ~MobileRemoteScreenState() override;

    Body body() const { return m_body; }
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    bool isConnected() const { return m_env.isConnected(); }
    bool playerActive() const { return m_env.playerActive(); }
    int reconnectAttempts() const { return m_env.reconnectAttempts(); }
    QString attemptText() const;
    bool hasConnectedDevice() const { return m_env.hasConnectedDevice(); }
    QString deviceName() const { return m_env.connectedDeviceName(); }
    QString devicePlatform() const { return m_env.connectedDevicePlatform(); }
    bool isDesktop() const { return m_env.isDesktop(); }
    RemoteActionListModel *tabChips() { return &m_tabChips; }
    RemoteActionListModel *moreCards() { return &m_moreCards; }
    DiscoveryViewState *discoveryView() const { return m_discoveryView; }
    qreal dpadSize() const { return m_dpad.size(); }

    // A button of the remote: sends the command of that name ("home") and
    // nothing for a name no command has.
    Q_INVOKABLE void send(const QString &command);
    void send(RemoteCommandType type, std::optional<QVariantMap> data = std::nullopt);
    // A chip or card: its command, then the search sheet when it opens one.
    Q_INVOKABLE void activateChip(int row);
    Q_INVOKABLE void activateCard(int row);
    // The search sheet's submit: the trimmed text as a search unless it is
    // empty; the sheet closes either way (searchSheetClosed).
    Q_INVOKABLE void submitSearch(const QString &text);

    // The D-pad: what lies under a point of the pad (a zone index, centre or
    // nothing), pressing a part, a zone's outline and its icon's corner.
    Q_INVOKABLE int dpadPartAt(qreal x, qreal y) const;
    Q_INVOKABLE void pressDPadPart(int part);
    Q_INVOKABLE QString dpadZoneOutline(int zone) const;
    Q_INVOKABLE QPointF dpadIconOrigin(int zone) const;

    // The app bar's disconnect: asks first, then leaves the session.
    Q_INVOKABLE void requestDisconnect();
    Q_INVOKABLE void cancelReconnect();
    Q_INVOKABLE void retryReconnectNow();
    QCoro::Task<void> disconnectAfterConfirmation();

Q_SIGNALS:
    // The connection's changes emit the body's, the connection's and the device's signals.
    void bodyChanged();
    void selectedTabChanged();
    void connectionChanged();
    void deviceChanged();
    void discoveryViewChanged();
    void searchSheetRequested();
    void searchSheetClosed();

private:
    void follow();
    void activate(const RemoteActionListModel::Action *action);

    MobileRemoteScreenEnvironment &m_env;
    DPadGeometry m_dpad;
    Body m_body = Body::discovery;
    int m_selectedTab = remoteTab;
    RemoteActionListModel m_tabChips;
    RemoteActionListModel m_moreCards;
    QPointer<DiscoveryViewState> m_discoveryView;
    LifeGuard m_life;
};

// The remote screen's surroundings in the application: the session's
// provider, the context's texts and the confirmation dialog over `view`.
class ProviderMobileRemoteScreenEnvironment final : public MobileRemoteScreenEnvironment
{
    Q_OBJECT
public:
    ProviderMobileRemoteScreenEnvironment(AppContext &context, CompanionRemoteProvider &provider, QQuickItem *view);

    bool isReconnecting() const override;
    bool isConnected() const override;
    int reconnectAttempts() const override;
    bool playerActive() const override;
    bool hasConnectedDevice() const override;
    QString connectedDeviceName() const override;
    QString connectedDevicePlatform() const override;
    bool isDesktop() const override;
    void sendCommand(RemoteCommandType type, std::optional<QVariantMap> data) override;
    QCoro::Task<void> cancelReconnect() override;
    QCoro::Task<void> retryReconnectNow() override;
    QCoro::Task<void> leaveSession() override;
    QCoro::Task<bool> confirmDisconnect() override;
    DiscoveryViewState *createDiscoveryView(QObject *parent) override;
    const i18n::Translations &texts() const override;
    void setView(QQuickItem *view) { m_view = view; }

private:
    AppContext &m_context;
    QPointer<CompanionRemoteProvider> m_provider;
    QPointer<QQuickItem> m_view;
};

// Pushes the remote screen of the request's provider on the navigator
// nearest `from`; completes when it is closed (at once without a provider).
QCoro::Task<QVariant> pushMobileRemoteScreen(AppContext &context, QQuickItem *from, MobileRemoteScreenRequest request);

// Registers the remote screen as screen_route::companionRemote.
void registerMobileRemoteScreenRoute(ScreenRoutes &routes);

} // namespace zorvan
