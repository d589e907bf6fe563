#pragma once

#include "app/profiles/profile.h"
#include "app/services/plex/plex_home_switch.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace zorvan {

namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n

class ConnectionRegistry;
class PlexAccountClients;
class PreferenceServices;
class ProfileConnectionRegistry;
class StorageService;
class SystemShelfService;

// The active identity that the committing mutations change: the active
// profile provider's active profile and its list of profiles.
class ActiveIdentityState
{
public:
    virtual ~ActiveIdentityState() = default;
    virtual std::optional<Profile> activeProfile() const = 0;
    // Makes `profile` the active one (none: no profile is active), puts it in
    // place of the listed profile with its id, sorts the list by last use
    // again and notifies listeners.
    virtual void commitActiveProfile(std::optional<Profile> profile) = 0;
};

// The active profile's id, none when no profile is active.
std::optional<QString> activeIdOf(const ActiveIdentityState &identity);

// The identity-mutation machinery of the active profile provider: every change
// of the active profile (activation, restore, clear) runs here, one at a time
// in the order queued. Numbers handed out by requests and serialised mutations
// only grow; a mutation whose number is no longer the newest does nothing, so
// only the newest queued change takes effect. UI thread only.
// What a try of a local profile's PIN came to. A refused try carries the
// wait before the next one may be made (0 when there is none).
struct PinTry
{
    bool accepted = false;
    qint64 waitMs = 0;
};

// Checks `pin` against a local profile's PIN unless a wait after earlier wrong
// tries is still running (then it is refused unchecked); counts a wrong one
// and forgets the count on a right one, in `storage`, on the app clock. A
// profile without a PIN accepts any; a Plex Home profile none (Plex checks it).
QCoro::Task<PinTry> tryLocalProfilePin(StorageService &storage, Profile profile, QString pin);

// The error text after a refused try: the wait when there is one, else
// `wrongPin`.
QString pinTryErrorText(const i18n::Translations &texts, const PinTry &attempt, const QString &wrongPin);

class IdentityMutations
{
public:
    // Stores the last use of a local profile in its row (ProfileRegistry::markUsed).
    using MarkUsed = std::function<QCoro::Task<void>(QString profileId, QDateTime when)>;

    IdentityMutations(ActiveIdentityState &state, PreferenceServices &preferences, MarkUsed markUsed);
    IdentityMutations(const IdentityMutations &) = delete;
    IdentityMutations &operator=(const IdentityMutations &) = delete;
    ~IdentityMutations();

    // The last number handed out.
    int identityMutationGeneration() const { return int(m_mutations.generation()); }
    // The number of the last mutation that changed the active profile.
    int committedIdentityGeneration() const { return m_committedIdentityGeneration; }
    // Mutations queued or running: while there are any, a reload of the
    // provider's snapshot leaves the active profile alone.
    int pendingIdentityMutationCount() const { return m_pendingIdentityMutationCount; }

    // Marks a user-level operation in flight; anything begun later gets a
    // higher number, so the holder knows it was overtaken when the newest
    // number is no longer its own.
    int beginIdentityMutationRequest();
    // Ends it; an unknown number does nothing.
    void finishIdentityMutationRequest(int request);
    // Lets go of whoever waits for a pending request (the provider's disposal).
    void completePendingRequests();

    // A try of a local profile's PIN under the growing wait after wrong ones
    // (tryLocalProfilePin).
    QCoro::Task<PinTry> tryPin(Profile profile, QString pin);

    // Makes `profile` active. A PIN-protected local profile needs its PIN
    // (tryPin): a missing, wrong or too early one answers false at once, takes
    // no number and changes no identity. False too when a newer identity
    // change overtook this one.
    QCoro::Task<bool> activate(Profile profile, std::optional<QString> pin = std::nullopt);
    // Puts `previous` back while the failed profile is still active at the
    // failed activation's generation, reusing `request`'s number when nothing
    // began after it. The committed generation of the restore, or none when
    // nothing was restored.
    QCoro::Task<std::optional<int>> restoreAfterFailedActivation(Profile previous, QString failedProfileId,
                                                                 int failedGeneration,
                                                                 std::optional<int> request = std::nullopt);
    // Leaves no profile active (and removes the stored active id).
    QCoro::Task<void> clearActiveProfile();

    // Completes once no request or mutation numbered above `generation` is left.
    QCoro::Task<void> awaitIdentityWorkAfter(int generation);

    // Runs `action(generation)` (returning a QCoro::Task) after every mutation
    // queued before it, under a new number.
    template <typename Action>
    auto serializeIdentityMutation(Action action)
    {
        return queueIdentityMutation(nextIdentityMutationGeneration(), std::move(action));
    }
    // The same under a number given (a request's own).
    template <typename Action>
    auto queueIdentityMutation(int generation, Action action)
    {
        ++m_pendingIdentityMutationCount;
        auto job = [this, generation, action = std::move(action)]() mutable {
            return runMutation(generation, std::move(action));
        };
        return m_queue.run(std::move(job));
    }

private:
    template <typename Action>
    auto runMutation(int generation, Action action) -> decltype(action(generation))
    {
        struct Done
        {
            int &count;
            ~Done() { --count; }
        } done{m_pendingIdentityMutationCount};
        // A mutation never runs in the turn it was queued, so mutations queued
        // back to back all see the newest number.
        co_await nextTurn();
        co_return co_await action(generation);
    }
    static QCoro::Task<void> nextTurn();
    // A new number: every request or mutation numbered before it is overtaken.
    int nextIdentityMutationGeneration()
    {
        m_mutations.supersede();
        return identityMutationGeneration();
    }

    QCoro::Task<bool> activateMutation(Profile profile, int generation);
    QCoro::Task<std::optional<int>> restoreFailedActivation(Profile previous, QString failedProfileId,
                                                            int failedGeneration, int generation);
    QCoro::Task<void> clearMutation(int generation);
    static QCoro::Task<void> restoreActiveProfileId(StorageService &storage, std::optional<QString> id);
    QCoro::Task<bool> storeActiveProfileId(StorageService &storage, QString profileId, int generation);
    bool failedActivationStillCommitted(const QString &failedProfileId, int failedGeneration) const;

    ActiveIdentityState &m_state;
    PreferenceServices &m_preferences;
    MarkUsed m_markUsed;
    LifeGuard m_mutations; // its generation numbers the requests and mutations
    int m_committedIdentityGeneration = 0;
    int m_pendingIdentityMutationCount = 0;
    std::map<int, Promise<void>> m_pendingIdentityRequests;
    SerialFutureQueue m_queue;
};

// The binding side of a profile switch: the active profile binder and the
// provider's settle waiters.
class ProfileBindingControl
{
public:
    virtual ~ProfileBindingControl() = default;
    // The next bind is the user's own choice of `profileId`.
    virtual void markUserInitiatedActivation(const QString &profileId) = 0;
    // A protected Plex Home user's token was just minted: bind with it.
    virtual void markPlexHomePreVerified(const QString &profileId) = 0;
    virtual QCoro::Task<void> rebindActive() = 0;
    // Rebinds only while `profileId` is still the active profile.
    virtual QCoro::Task<void> rebindIfActive(const QString &profileId) = 0;
    // Waits for the running bind; whether it succeeded.
    virtual QCoro::Task<bool> awaitBindingSettle() = 0;
    // The last pass connected no server while every expected one was merely
    // unreachable (none refused the credentials).
    virtual bool lastBindFailedUnreachable() const = 0;
};

class ActiveProfileBinder;
class ActiveProfileProvider;

// The active profile provider as the identity mutations change it.
class ProviderIdentityState final : public ActiveIdentityState
{
public:
    explicit ProviderIdentityState(ActiveProfileProvider &provider) : m_provider(provider) {}
    std::optional<Profile> activeProfile() const override;
    void commitActiveProfile(std::optional<Profile> profile) override;

private:
    ActiveProfileProvider &m_provider;
};

// The binder, with the provider's settle waiters.
class BinderBindingControl final : public ProfileBindingControl
{
public:
    BinderBindingControl(ActiveProfileBinder &binder, ActiveProfileProvider &provider)
        : m_binder(binder), m_provider(provider)
    {}
    void markUserInitiatedActivation(const QString &profileId) override;
    void markPlexHomePreVerified(const QString &profileId) override;
    QCoro::Task<void> rebindActive() override;
    QCoro::Task<void> rebindIfActive(const QString &profileId) override;
    QCoro::Task<bool> awaitBindingSettle() override;
    bool lastBindFailedUnreachable() const override;

private:
    ActiveProfileBinder &m_binder;
    ActiveProfileProvider &m_provider;
};

// Whether a profile owns downloads (their global keys in download_owners).
class DownloadOwnership
{
public:
    virtual ~DownloadOwnership() = default;
    virtual QCoro::Task<std::set<QString>> getDownloadOwnerKeysForProfile(const QString &profileId) = 0;
};

// Mints a protected Plex Home user's token with the user's PIN before the
// switch (PlexHomeService), so a wrong PIN is asked again before anything changes.
class PlexHomePinVerifier
{
public:
    virtual ~PlexHomePinVerifier() = default;
    virtual QCoro::Task<PlexHomeSwitchStatus> preVerify(PlexHomeProfile profile, PlexPinPrompt prompt) = 0;
};

// The check over the stored account: mints the Home user's token with the
// PIN the prompt asks for and stores it on the profile's link. Without a
// parent account, Home user or stored account it succeeds at once: the
// binder deals with the profile later.
class PlexHomePinPreVerifier final : public PlexHomePinVerifier
{
public:
    PlexHomePinPreVerifier(ConnectionRegistry &connections, ProfileConnectionRegistry &links,
                           PlexAccountClients &clients, const i18n::LocaleSettings &locale)
        : m_connections(connections), m_links(links), m_clients(clients), m_locale(locale)
    {}
    QCoro::Task<PlexHomeSwitchStatus> preVerify(PlexHomeProfile profile, PlexPinPrompt prompt) override;

private:
    ConnectionRegistry &m_connections;
    ProfileConnectionRegistry &m_links;
    PlexAccountClients &m_clients;
    const i18n::LocaleSettings &m_locale;
};

// The screen a switch was started from.
class ProfileSwitchUi
{
public:
    virtual ~ProfileSwitchUi() = default;
    // The screen is still shown.
    virtual bool isMounted() const = 0;
    // The PIN dialog for `displayName` with the previous attempt's error.
    virtual QCoro::Task<std::optional<QString>> promptPin(QString displayName, std::optional<QString> errorMessage) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
};

// What a switch from the interface uses, read once when it starts.
struct ProfileSwitchScope
{
    IdentityMutations &mutations;
    ActiveIdentityState &identity;
    ProfileBindingControl &binding;
    SystemShelfService &shelf;
    DownloadOwnership &downloads;
    PlexHomePinVerifier &plexHome;
    ProfileSwitchUi &ui;
    const i18n::Translations &texts;
};

// Switches to `profile` behind its PIN and waits for its servers to bind. True
// when it is now active and usable (bound, or kept active offline because it
// owns downloads); false when cancelled, failed (the previous profile comes
// back and "Failed to switch to <name>" shows) or overtaken by a newer change.
QCoro::Task<bool> switchProfileFromUi(ProfileSwitchScope scope, Profile profile);

} // namespace zorvan
