#pragma once

#include "app/connection/connection.h"
#include "app/connection/profile_connection.h"
#include "app/profiles/profile.h"
#include "app/services/plex/plex_binding.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class ActiveProfileProvider;
class ConnectionRegistry;
class MultiServerManager;
class MultiServerProvider;
class ProfileConnectionRegistry;

// A Plex binding made for the binder that hosts it.
using PlexBindingFactory = std::function<std::unique_ptr<PlexBinding>(PlexBindingHost &host)>;

// Asked once before the initial bind when it is not user-initiated: true puts
// the bind off until the user picked a profile.
using InitialBindDeferral = std::function<QCoro::Task<bool>(Profile)>;
// Asks the user for a profile's PIN, with the text of the previous failure;
// none when the user gave up.
using ProfilePinPrompt =
        std::function<QCoro::Task<std::optional<QString>>(Profile, std::optional<QString> errorMessage)>;

// Turns the active profile into live server clients: at start and on every
// switch it reads the profile's links and the stored connections, hands every
// server the profile may use to the multi-server manager, removes every other
// server's client and tells the multi-server provider which servers the
// profile expects and which are visible. The active profile provider carries
// the binding settle. Passes run one at a time (a loop runs again while the
// active profile moved during a pass); every asynchronous step checks the
// pass's generation, so a stale pass changes nothing after its next check.
// UI thread only.
class ActiveProfileBinder : public PlexBindingHost
{
public:
    // Without `makePlexBinding` no Plex server is bound (they stay expected).
    ActiveProfileBinder(ActiveProfileProvider &activeProfile, ConnectionRegistry &connections,
                        MultiServerProvider &serverProvider, ProfileConnectionRegistry &profileConnections,
                        MultiServerManager &manager, InitialBindDeferral deferral = {},
                        PlexBindingFactory makePlexBinding = {});
    ~ActiveProfileBinder() override;
    ActiveProfileBinder(const ActiveProfileBinder &) = delete;
    ActiveProfileBinder &operator=(const ActiveProfileBinder &) = delete;

    // The PIN prompt of the Plex steps (the application shell's dialog).
    void setPinPrompt(ProfilePinPrompt prompt) { m_pinPrompt = std::move(prompt); }

    // Starts following the active profile; the first pass runs in the next
    // turn. Does nothing when started.
    void start();
    // Makes a pass in flight stale and stops following the active profile.
    void dispose();
    bool isStarted() const { return m_started; }

    // Binds the active profile again (a failed profile included); while a
    // pass runs, asks for one more.
    QCoro::Task<void> rebindActive();
    QCoro::Task<void> rebindIfActive(QString profileId) override;

    // One-shot marks for the next pass of a profile: the user picked it (the
    // pass may prompt and is never deferred), or its Plex Home token was just
    // minted with the user's PIN. Each clears the profile's failure.
    void markUserInitiatedActivation(const QString &profileId);
    void markPlexHomePreVerified(const QString &profileId) override;
    bool consumeUserInitiatedActivation(const QString &profileId);
    bool consumePlexHomePreVerified(const QString &profileId) override;

    // The last pass failed while the profile expected servers and none of them
    // had its credentials rejected: they were merely unreachable.
    bool lastBindFailedUnreachable() const { return m_lastBindFailedUnreachable; }
    // `generation` is the running pass's and `profileId` still the active profile.
    bool isCurrentBind(const QString &profileId, quint64 generation) const override;
    std::optional<QString> lastBoundProfileId() const { return m_lastBoundProfileId; }
    std::optional<QString> lastFailedProfileId() const { return m_lastFailedProfileId; }
    bool initialBindCompleted() const override { return m_initialBindCompleted; }
    // Completes when the running passes have settled.
    QCoro::Task<void> awaitBindingSettle() override;
    QCoro::Task<std::optional<QString>> promptPin(Profile profile, std::optional<QString> errorMessage) override;

private:
    void onActiveProfileChanged();
    QCoro::Task<void> rebind();
    QCoro::Task<bool> runRebindOnce();
    QCoro::Task<std::optional<bool>> bindPass(std::optional<Profile> profile, quint64 generation);
    void settlePass(const std::optional<QString> &profileId, bool success, qint64 startedMs);
    // What the steps of one pass work with.
    struct PassStep
    {
        Profile profile;
        bool interactive = false;
        QHash<QString, Connection> connections;
        quint64 generation = 0;
        std::vector<ProfileConnection> links;
    };
    QCoro::Task<ProfileBindResult> bindJoinRows(PassStep step);
    QCoro::Task<ProfileBindResult> bindMediaBrowser(JellyfinConnection connection, quint64 generation,
                                                    QString profileId);
    QCoro::Task<ProfileBindResult> bindPlexHome(PassStep step);
    QCoro::Task<ProfileBindResult> bindLocalPlexConnection(PassStep step, PlexAccountConnection connection,
                                                           ProfileConnection link);
    QCoro::Task<bool> shouldDeferInitialBind(Profile profile);
    void clearBoundServers();

    ActiveProfileProvider &m_activeProfile;
    ConnectionRegistry &m_connections;
    MultiServerProvider &m_serverProvider;
    ProfileConnectionRegistry &m_profileConnections;
    MultiServerManager &m_manager;
    InitialBindDeferral m_deferral;
    ProfilePinPrompt m_pinPrompt;
    std::unique_ptr<PlexBinding> m_plexBinding;

    bool m_started = false;
    bool m_rebinding = false;
    std::optional<QString> m_bindingProfileId;
    std::optional<QString> m_lastBoundProfileId;
    std::optional<QString> m_lastFailedProfileId;
    bool m_profileChangedDuringBind = false;
    bool m_rebindRequested = false;
    LifeGuard m_binds; // each pass supersedes the one before; its number is the pass's generation
    bool m_initialBindCompleted = false;
    QSet<QString> m_preVerified;
    QSet<QString> m_userInitiated;
    bool m_lastBindFailedUnreachable = false;
    QMetaObject::Connection m_changeConnection;
    LifeGuard m_life;
};

// The server ids a profile is expected to show: its own Plex Home account's
// servers, then those of every linked Plex account and Jellyfin or Emby server.
QSet<QString> expectedServerIdsForProfile(const Profile &profile, const QHash<QString, Connection> &connections,
                                          const std::vector<ProfileConnection> &links);

} // namespace zorvan
