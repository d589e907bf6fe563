#pragma once

#include "app/connection/jellyfin_connection.h"
#include "app/connection/profile_connection.h"
#include "app/media/media_browser_dialect.h"
#include "app/mixins/controller_disposer.h"
#include "app/mixins/screen_state.h"
#include "app/profiles/profile.h"
#include "app/services/jellyfin/jellyfin_auth_service.h"
#include "app/services/jellyfin/jellyfin_endpoint_discovery.h"
#include "app/services/jellyfin/jellyfin_lan_discovery_service.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/dialogs/async_form_state.h"
#include "app/widgets/keyed_list_model.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The application version sent to Jellyfin and Emby servers: the package's
// version, trimmed; "1.0" (with a warning) when it is empty or unreadable.
// `read` reads the package version (the build's when empty).
QString resolveJellyfinClientVersion(const std::function<QString()> &read = {});

// What the add-server screen works with besides its texts; the screen
// factory fills it from the application, tests with fakes.
struct AddJellyfinScreenDependencies
{
    // The texts of the current locale.
    std::function<const i18n::Translations *()> texts;
    // A fresh sign-in service for the dialect, client version and device name.
    std::function<std::unique_ptr<JellyfinConnectionAuthService>(JellyfinConnectionAuthService::Options)>
            makeAuthService;
    // The package version (resolveJellyfinClientVersion's reader).
    std::function<QString()> packageVersion;
    // The computer's name (the device identity's); may be empty.
    std::function<QCoro::Task<QString>()> deviceName;
    // The installation's client identifier, made once and kept.
    std::function<QCoro::Task<QString>()> clientIdentifier;
    // One LAN pass for the dialect.
    std::function<QCoro::Task<QList<DiscoveredJellyfinServer>>(MediaBrowserDialect)> discover;
    // The TV layout is on.
    std::function<bool()> isTv;

    // The active-profile provider as the screen reads it.
    std::function<QCoro::Task<void>()> initializeProfiles;
    std::function<std::optional<Profile>()> activeProfile;
    std::function<int()> profileCount;
    // The mandatory profile picker on the root navigator; completes when closed.
    std::function<QCoro::Task<void>()> showRequiredProfilePicker;
    // Stores the connection, the first-run profile when given and the link
    // as one identity change, and activates the first-run profile.
    std::function<QCoro::Task<void>(ProfileConnection link, JellyfinConnection connection,
                                    std::optional<LocalProfile> firstRunProfile)>
            persistAndBindConnection;
    // Rebinds the server clients when the profile is the active one.
    std::function<QCoro::Task<void>(QString profileId)> rebindIfActive;
    // Runs work just after the next frame; the next turn of the event loop when unset.
    std::function<void(std::function<void()>)> afterFrame;
};

// The state of the screen that connects a Jellyfin or Emby server: the
// addresses typed or picked from the local network are probed (an endpoint
// race), the resolved server is shown, and the user signs in with a password
// or (Jellyfin) Quick Connect. The new connection is linked to the screen's
// profile (or the active one, or a first profile made for it), stored and
// bound; the screen then asks to close with true. UI thread only.
class AddJellyfinScreenState
    : public QObject,
      public AsyncFormStateMixin<ControllerDisposerMixin<MountedSetStateMixin<ScreenState>, TextEditingController>>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by JellyfinScreens with the application's services")
    Q_PROPERTY(QString dialect READ dialectId CONSTANT)
    Q_PROPERTY(QString product READ product CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString urlPlaceholder READ urlPlaceholder CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *urlController READ urlController CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *usernameController READ usernameController CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *passwordController READ passwordController CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY errorTextChanged)
    Q_PROPERTY(QString urlError READ urlError NOTIFY urlErrorChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY usernameErrorChanged)
    Q_PROPERTY(bool resolved READ isResolved NOTIFY serverChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverChanged)
    Q_PROPERTY(QString serverVersionLine READ serverVersionLine NOTIFY serverChanged)
    Q_PROPERTY(bool quickConnectOffered READ quickConnectOffered NOTIFY quickConnectChanged)
    Q_PROPERTY(bool quickConnectPending READ quickConnectPending NOTIFY quickConnectChanged)
    Q_PROPERTY(QString quickConnectCode READ quickConnectCode NOTIFY quickConnectChanged)
    Q_PROPERTY(bool discovering READ discovering NOTIFY discoveringChanged)
    Q_PROPERTY(zorvan::KeyedListModel *discoveredServers READ discoveredServerModel CONSTANT)

public:
    // Focus handle labels (the QML items' objectName).
    static constexpr char16_t urlLabel[] = u"AddJellyfin:Url";
    static constexpr char16_t findServerLabel[] = u"AddJellyfin:FindServer";
    static constexpr char16_t changeServerLabel[] = u"AddJellyfin:ChangeServer";
    static constexpr char16_t usernameLabel[] = u"AddJellyfin:Username";
    static constexpr char16_t passwordLabel[] = u"AddJellyfin:Password";
    static constexpr char16_t signInLabel[] = u"AddJellyfin:SignIn";
    static constexpr char16_t quickConnectLabel[] = u"AddJellyfin:QuickConnect";
    static constexpr char16_t cancelQuickConnectLabel[] = u"AddJellyfin:CancelQuickConnect";
    // "AddJellyfin:Discovered:" + the server id.
    static QString discoveredServerLabel(const QString &serverId);

    // `profile` receives the connection; absent: the active profile does.
    AddJellyfinScreenState(AddJellyfinScreenDependencies deps, MediaBrowserDialect dialect,
                           std::optional<Profile> profile = std::nullopt, QObject *parent = nullptr);
    ~AddJellyfinScreenState() override;

    MediaBrowserDialect dialect() const { return m_dialect; }
    QString dialectId() const;
    // "Jellyfin" or "Emby".
    QString product() const;
    QString title() const;
    QString urlPlaceholder() const;
    TextEditingController *urlController() const { return m_urlController; }
    TextEditingController *usernameController() const { return m_usernameController; }
    TextEditingController *passwordController() const { return m_passwordController; }
    QString errorTextOrEmpty() const { return errorText().value_or(QString()); }
    QString urlError() const { return m_urlError.value_or(QString()); }
    QString usernameError() const { return m_usernameError.value_or(QString()); }
    bool isResolved() const { return m_resolvedServer.has_value() && m_raceResult.has_value(); }
    const std::optional<JellyfinServerInfo> &resolvedServer() const { return m_resolvedServer; }
    const std::optional<JellyfinEndpointRaceResult> &raceResult() const { return m_raceResult; }
    QString serverName() const;
    // The product word, a space and the version the server reported.
    QString serverVersionLine() const;
    bool quickConnectAvailable() const { return m_quickConnectAvailable; }
    // "Use Quick Connect" is shown.
    bool quickConnectOffered() const;
    // The Quick Connect panel with the code replaces the form.
    bool quickConnectPending() const;
    QString quickConnectCode() const;
    bool discovering() const { return m_discovering; }
    const QList<DiscoveredJellyfinServer> &discoveredServers() const { return m_discoveredServers; }
    QVariantList discoveredServerList() const;
    KeyedListModel *discoveredServerModel() const { return m_discoveredServerModel; }
    // The focus labels of the discovered servers that have a handle.
    QStringList discoveredServerFocusLabels() const;

    // The screen was inserted: starts the one LAN pass.
    Q_INVOKABLE void start() { mount(); }
    // The screen was removed: stops Quick Connect and drops late results.
    Q_INVOKABLE void stop() { unmount(); }

    // The address field's keyboard action and "Find server".
    Q_INVOKABLE void probe();
    // A tile of the LAN list: its address replaces the text and is probed.
    Q_INVOKABLE void useDiscoveredServer(int index);
    // "Change": back to entering addresses; the text stays.
    Q_INVOKABLE void changeServer();
    // The user edited the address text.
    Q_INVOKABLE void urlEditedByUser();
    // "Sign in" and the password field's keyboard action.
    Q_INVOKABLE void signIn();
    // "Use Quick Connect".
    Q_INVOKABLE void startQuickConnect();
    // "Cancel" on the Quick Connect panel.
    Q_INVOKABLE void cancelQuickConnect();

    // The operations behind the intents, for callers that wait for them.
    QCoro::Task<void> runProbe();
    QCoro::Task<void> runSignIn();
    QCoro::Task<void> runQuickConnect();

Q_SIGNALS:
    // Each rebuild tells these when their values differ: the form, the resolved server, Quick Connect, the local
    // discovery.
    void busyChanged();
    void errorTextChanged();
    void urlErrorChanged();
    void usernameErrorChanged();
    void serverChanged();
    void quickConnectChanged();
    void discoveringChanged();
    void discoveredServersChanged();
    // Focus the item whose objectName is `label` (asked just after a frame).
    void focusRequested(const QString &label);
    // The connection was stored: the page closes with true.
    void finished(bool result);

protected:
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override { m_sections.notify(); }

private:
    void stopQuickConnectPoll();
    QStringList enteredUrls() const;
    void clearResolvedServer();
    bool validateForSignIn();
    bool isCurrentQuickConnectAttempt(const LifeGuard::Token &attempt) const;
    QCoro::Task<std::unique_ptr<JellyfinConnectionAuthService>> buildAuthServiceAsync();
    QCoro::Task<void> persistAndExit(JellyfinConnection connection);
    QCoro::Task<void> discoverLocalServers();
    void syncDiscoveredServerFocusNodes();
    void requestFocusAfterFrame(const QString &label);
    const i18n::Translations &texts() const;
    QString mapProbeFailure(const std::exception_ptr &failure) const;

    AddJellyfinScreenDependencies m_deps;
    MediaBrowserDialect m_dialect;
    std::optional<Profile> m_profile;
    TextEditingController *m_urlController;
    TextEditingController *m_usernameController;
    TextEditingController *m_passwordController;
    std::optional<QString> m_urlError;
    std::optional<QString> m_usernameError;
    std::optional<JellyfinServerInfo> m_resolvedServer;
    std::optional<JellyfinEndpointRaceResult> m_raceResult;
    bool m_quickConnectAvailable = false;
    std::optional<JellyfinQuickConnectInitiation> m_quickConnectInitiation;
    bool m_quickConnectCancelled = false;
    LifeGuard m_quickConnectAttempts; // a new attempt or a cancel drops the older one
    QPointer<AbortController> m_quickConnectStop; // stops the current attempt's polling
    QList<DiscoveredJellyfinServer> m_discoveredServers;
    bool m_discovering = true;
    LifeGuard m_discoveries;
    QStringList m_discoveredServerFocus;
    bool m_settingUrlText = false;
    QVariantList busySection() const { return {busy()}; }
    QVariantList errorTextSection() const { return {errorTextOrEmpty()}; }
    QVariantList urlErrorSection() const { return {urlError()}; }
    QVariantList usernameErrorSection() const { return {usernameError()}; }
    QVariantList serverSection() const { return {isResolved(), serverName(), serverVersionLine()}; }
    QVariantList quickConnectSection() const
    {
        return {quickConnectOffered(), quickConnectPending(), quickConnectCode()};
    }
    QVariantList discoveringSection() const { return {discovering()}; }
    QVariantList discoveredServersSection() const { return {discoveredServerList()}; }
    NotifySections<AddJellyfinScreenState> m_sections{
            *this,
            {{&AddJellyfinScreenState::busySection, &AddJellyfinScreenState::busyChanged},
             {&AddJellyfinScreenState::errorTextSection, &AddJellyfinScreenState::errorTextChanged},
             {&AddJellyfinScreenState::urlErrorSection, &AddJellyfinScreenState::urlErrorChanged},
             {&AddJellyfinScreenState::usernameErrorSection, &AddJellyfinScreenState::usernameErrorChanged},
             {&AddJellyfinScreenState::serverSection, &AddJellyfinScreenState::serverChanged},
             {&AddJellyfinScreenState::quickConnectSection, &AddJellyfinScreenState::quickConnectChanged},
             {&AddJellyfinScreenState::discoveringSection, &AddJellyfinScreenState::discoveringChanged},
             {&AddJellyfinScreenState::discoveredServersSection, &AddJellyfinScreenState::discoveredServersChanged}}};
    QString m_lastUrlText;
    KeyedListModel *m_discoveredServerModel = nullptr;
};

} // namespace zorvan
