/*
 * Moves the app from one active profile to another and goes back when the new one's servers do not
 * bind. A switch from the interface checks the PIN first, then stores the new id, commits the
 * profile to the shared identity state, waits for the bind to settle, and keeps or undoes the
 * result. Requests and mutations draw their numbers from one growing counter, and mutations run
 * through one queue. After a wait the code compares its number with the newest one and backs out
 * when something newer has begun. Storage is written before the identity state changes, so an
 * overtaken write can be reversed unnoticed.
 */
#include "app/services/profiles/profile_activation.h"

#include "app/connection/connection_registry.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/profiles/profile_pin.h"
#include "app/services/platform/system_shelf_service.h"
#include "app/services/profiles/active_profile_binder.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <vector>

namespace zorvan {

namespace {

AppLogger providerLog()
{
    return appLogger(lcProfileSwitch());
}

// Works on a copy, so the caller's profile keeps its old time. A profile that is not local must be
// a Plex Home one, as its pointer is dereferenced unchecked.
Profile withLastUsed(const Profile &profile, const QDateTime &when)
{
    if (const LocalProfile *local = profile.local()) {
        LocalProfile copy = *local;
        copy.lastUsedAt = when;
        return copy;
    }
    PlexHomeProfile copy = *profile.plexHome();
    copy.lastUsedAt = when;
    return copy;
}

QString nameAndId(const Profile &profile)
{
    return profile.displayName() + QStringLiteral(" (") + profile.id() + QLatin1Char(')');
}

} // namespace

std::optional<QString> activeIdOf(const ActiveIdentityState &identity)
{
    const std::optional<Profile> active = identity.activeProfile();
    return active ? std::optional<QString>(active->id()) : std::nullopt;
}

// `state` and `preferences` are held by reference and must outlive this object. `markUsed` may be
// empty; activateMutation tests it before the call.
IdentityMutations::IdentityMutations(ActiveIdentityState &state, PreferenceServices &preferences, MarkUsed markUsed)
    : m_state(state), m_preferences(preferences), m_markUsed(std::move(markUsed))
{}

IdentityMutations::~IdentityMutations()
{
    completePendingRequests();
}

// The map is emptied before the first signal fires, so code that a signal resumes finds no old
// request and cannot disturb the loop. A later finishIdentityMutationRequest for one of these
// numbers finds nothing and returns.
void IdentityMutations::completePendingRequests()
{
    // Whoever waits for a request is let go.
    std::map<int, Promise<void>> pending = std::exchange(m_pendingIdentityRequests, {});
    for (auto &[number, signal] : pending)
        signal.setValue();
}

QCoro::Task<void> IdentityMutations::nextTurn()
{
    co_await NextTurn{};
}

// The number comes from the same counter as the mutations, so merely beginning a request overtakes
// older work: when a mutation waits under 4 and a request gets 5, the mutation finds 5 as the
// newest number and gives up.
int IdentityMutations::beginIdentityMutationRequest()
{
    const int request = nextIdentityMutationGeneration();
    m_pendingIdentityRequests.emplace(request, Promise<void>());
    return request;
}

void IdentityMutations::finishIdentityMutationRequest(int request)
{
    const auto it = m_pendingIdentityRequests.find(request);
    if (it == m_pendingIdentityRequests.end())
        return;
    // The promise is taken out before the erase destroys its map entry. Signalling last means that
    // a resumed waiter no longer finds this request pending.
    Promise<void> signal = it->second;
    m_pendingIdentityRequests.erase(it);
    signal.setValue();
}

// Waits in rounds, because new requests or mutations may begin while it is suspended.
QCoro::Task<void> IdentityMutations::awaitIdentityWorkAfter(int generation)
{
    for (;;) {
        std::vector<SharedFuture<void>> signals;
        // upper_bound skips `generation` itself, so a caller that holds that request does not wait
        // for itself: with 5, 7 and 8 pending and generation 5, it waits for 7 and 8. The futures
        // are collected before the first wait because the map may change during it.
        for (auto it = m_pendingIdentityRequests.upper_bound(generation); it != m_pendingIdentityRequests.end(); ++it)
            signals.push_back(it->second.future());
        const SharedFuture<void> tail = m_queue.idle();
        for (const SharedFuture<void> &signal : signals)
            co_await signal;
        co_await tail;
        // Done only when no newer request is pending and the queue still ends where it did before
        // the waits; otherwise another round starts.
        if (m_pendingIdentityRequests.upper_bound(generation) == m_pendingIdentityRequests.end()
            && m_queue.idle().sameAs(tail))
            co_return;
    }
}

QCoro::Task<void> IdentityMutations::restoreActiveProfileId(StorageService &storage, std::optional<QString> id)
{
    // No earlier id is restored by removing the entry, not by storing an empty one.
    if (id)
        co_await storage.setActiveProfileId(*id);
    else
        co_await storage.clearActiveProfileId();
}

// True means the id is stored and `generation` was still the newest number once the write ended.
// The id read at the start stays the right one to put back because callers run inside the mutation
// queue, one at a time.
QCoro::Task<bool> IdentityMutations::storeActiveProfileId(StorageService &storage, QString profileId, int generation)
{
    // A failed write, or one a newer change overtook, puts the id back.
    const std::optional<QString> before = storage.getActiveProfileId();
    // C++ allows no co_await inside a catch block, so the error is kept here and the old id is put
    // back after the block.
    std::exception_ptr writeError;
    try {
        co_await storage.setActiveProfileId(profileId);
    } catch (...) {
        writeError = std::current_exception();
    }
    if (writeError) {
        co_await restoreActiveProfileId(storage, before);
        std::rethrow_exception(writeError);
    }
    if (identityMutationGeneration() == generation)
        co_return true;
    co_await restoreActiveProfileId(storage, before);
    co_return false;
}

QCoro::Task<PinTry> tryLocalProfilePin(StorageService &storage, Profile profile, QString pin)
{
    // Points into the coroutine's own copy of `profile`, so it stays valid across the waits below.
    const LocalProfile *local = profile.local();
    if (!local)
        co_return PinTry{};
    if (!local->isPinProtected())
        co_return PinTry{.accepted = true};
    const qint64 now = appClock().now().toMSecsSinceEpoch();
    PinFailures failures = storage.getPinFailures(profile.id());
    // An early try returns before the PIN is compared, so it neither raises the count nor restarts
    // the wait, even if the PIN was right.
    if (const qint64 wait = pinWaitRemainingMs(failures, now); wait > 0)
        co_return PinTry{.accepted = false, .waitMs = wait};
    if (verifyPin(pin, *local->pinHash)) {
        if (failures.count > 0)
            co_await storage.clearPinFailures(profile.id());
        co_return PinTry{.accepted = true};
    }
    // The new failure is counted before the delay is worked out: a stored count of 2 becomes 3,
    // and the delay is the one for 3 failures.
    failures.count += 1;
    failures.lastFailureMs = now;
    const qint64 wait = pinRetryDelayMs(failures.count);
    if (wait > 0)
        providerLog().warning(QStringLiteral("Wrong PIN for profile %1 (%2 in a row); the next try waits %3 ms")
                                      .arg(profile.id())
                                      .arg(failures.count)
                                      .arg(wait));
    // The count is saved before the answer goes out, so a try made after this one returns reads
    // the new count.
    co_await storage.savePinFailures(profile.id(), failures);
    co_return PinTry{.accepted = false, .waitMs = wait};
}

QString pinTryErrorText(const i18n::Translations &texts, const PinTry &attempt, const QString &wrongPin)
{
    if (attempt.waitMs <= 0)
        return wrongPin;
    // Rounds up to whole seconds, so a running wait never shows as 0: 1 ms gives 1000 / 1000 = 1,
    // and 1500 ms gives 2499 / 1000 = 2.
    return texts.profiles()->pinTryAgainIn({.n = (attempt.waitMs + 999) / 1000});
}

QCoro::Task<PinTry> IdentityMutations::tryPin(Profile profile, QString pin)
{
    // The shared pointer lives in this coroutine and keeps the storage alive while the inner task
    // uses it by reference.
    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    co_return co_await tryLocalProfilePin(*storage, std::move(profile), std::move(pin));
}

QCoro::Task<bool> IdentityMutations::activate(Profile profile, std::optional<QString> pin)
{
    // The PIN is checked before a number is taken: a refused PIN changes no identity.
    if (const LocalProfile *local = profile.local(); local && local->isPinProtected()) {
        if (!pin)
            co_return false;
        const PinTry attempt = co_await tryPin(profile, *pin);
        if (!attempt.accepted)
            co_return false;
    }
    // The profile is captured by value because the action runs in a later turn, after the
    // mutations queued ahead of it.
    auto action = [this, profile](int generation) { return activateMutation(profile, generation); };
    co_return co_await serializeIdentityMutation(std::move(action));
}

QCoro::Task<bool> IdentityMutations::activateMutation(Profile profile, int generation)
{
    // Catches a change that was overtaken while still queued: with activations 6 and 7 queued back
    // to back, 6 finds 7 as the newest number and returns without touching storage.
    if (identityMutationGeneration() != generation)
        co_return false;
    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    if (identityMutationGeneration() != generation)
        co_return false;
    const QDateTime now = appClock().now();
    co_await storage->markProfileUsed(profile.id(), now);
    if (identityMutationGeneration() != generation)
        co_return false;

    // This is the last wait before the commit. Its own number check therefore still holds when the
    // identity changes below.
    if (!co_await storeActiveProfileId(*storage, profile.id(), generation))
        co_return false;

    // Uses the same `now` that went to storage, so the stored time and the committed profile
    // agree.
    Profile used = withLastUsed(profile, now);
    // Set before the commit, because the commit notifies listeners and they may already read the
    // committed number.
    m_committedIdentityGeneration = generation;
    m_state.commitActiveProfile(used);
    providerLog().info(QStringLiteral("ActiveProfileProvider: activated ") + nameAndId(used));
    // Runs on its own: the activation neither waits for this write nor fails with it.
    if (profile.isLocal() && m_markUsed)
        runDetached(m_markUsed(profile.id(), now), QStringLiteral("markUsed failed for ") + profile.id());
    co_return true;
}

// The id alone is not enough. If the profile failed at 6 and was activated again at 8, the id
// matches but the number does not, and the later activation must not be undone.
bool IdentityMutations::failedActivationStillCommitted(const QString &failedProfileId, int failedGeneration) const
{
    return activeIdOf(m_state) == failedProfileId && m_committedIdentityGeneration == failedGeneration;
}

// Tries until the restore commits or the failed activation is no longer the committed one. An
// overtaken attempt does not end it, since the newer work may have left the identity unchanged.
QCoro::Task<std::optional<int>> IdentityMutations::restoreAfterFailedActivation(Profile previous,
                                                                                QString failedProfileId,
                                                                                int failedGeneration,
                                                                                std::optional<int> request)
{
    std::optional<int> reused = request;
    for (;;) {
        if (!failedActivationStillCommitted(failedProfileId, failedGeneration))
            co_return std::nullopt;
        if (reused && identityMutationGeneration() != *reused) {
            // Something began after the request: let it finish first.
            co_await awaitIdentityWorkAfter(*reused);
            if (!failedActivationStillCommitted(failedProfileId, failedGeneration))
                co_return std::nullopt;
            reused.reset();
        }
        // With request 9 still the newest number, the restore runs under 9. If 10 had begun, the
        // wait above let it finish, and the restore now needs a fresh number, as 9 would be
        // refused as overtaken.
        const int attemptedGeneration = reused ? *reused : nextIdentityMutationGeneration();
        auto action = [this, previous, failedProfileId, failedGeneration](int generation) {
            return restoreFailedActivation(previous, failedProfileId, failedGeneration, generation);
        };
        const std::optional<int> restored = co_await queueIdentityMutation(attemptedGeneration, std::move(action));
        if (restored)
            co_return restored;
        if (!failedActivationStillCommitted(failedProfileId, failedGeneration))
            co_return std::nullopt;
        // Waits only for numbers above this attempt's, so the caller's own request, still pending
        // with a lower or equal number, cannot block it.
        co_await awaitIdentityWorkAfter(attemptedGeneration);
        reused.reset();
    }
}

QCoro::Task<std::optional<int>> IdentityMutations::restoreFailedActivation(Profile previous, QString failedProfileId,
                                                                           int failedGeneration, int generation)
{
    // Tested again here because the identity may have changed while this step stood in the queue.
    if (!failedActivationStillCommitted(failedProfileId, failedGeneration)
        || identityMutationGeneration() != generation)
        co_return std::nullopt;

    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    if (identityMutationGeneration() != generation)
        co_return std::nullopt;
    if (!co_await storeActiveProfileId(*storage, previous.id(), generation))
        co_return std::nullopt;

    m_committedIdentityGeneration = generation;
    // Commits `previous` as it was handed in; unlike an activation, a restore stamps no new time
    // of last use.
    m_state.commitActiveProfile(previous);
    providerLog().info(QStringLiteral("ActiveProfileProvider: restored ") + nameAndId(previous)
                       + QStringLiteral(" after failed activation"));
    co_return generation;
}

QCoro::Task<void> IdentityMutations::clearActiveProfile()
{
    const int request = beginIdentityMutationRequest();
    auto action = [this](int generation) { return clearMutation(generation); };
    std::exception_ptr error;
    try {
        // Runs under the request's own number. Taking a second number would not be wrong for the
        // queue, but this way the request and its mutation are overtaken together.
        co_await queueIdentityMutation(request, std::move(action));
    } catch (...) {
        error = std::current_exception();
    }
    // Reached after success and failure alike; a request left in the map would hold up
    // awaitIdentityWorkAfter for lower numbers.
    finishIdentityMutationRequest(request);
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> IdentityMutations::clearMutation(int generation)
{
    if (identityMutationGeneration() != generation)
        co_return;
    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    if (identityMutationGeneration() != generation)
        co_return;
    const std::optional<QString> before = storage->getActiveProfileId();
    co_await storage->clearActiveProfileId();
    // Overtaken during the removal: the old id goes back, so storage again matches the identity
    // state, which has not changed yet.
    if (identityMutationGeneration() != generation) {
        co_await restoreActiveProfileId(*storage, before);
        co_return;
    }
    m_committedIdentityGeneration = generation;
    m_state.commitActiveProfile(std::nullopt);
}

QCoro::Task<PlexHomeSwitchStatus> PlexHomePinPreVerifier::preVerify(PlexHomeProfile profile, PlexPinPrompt prompt)
{
    if (profile.parentConnectionId.isEmpty() || !profile.plexHomeUserUuid)
        co_return PlexHomeSwitchStatus::success;
    std::optional<PlexAccountConnection> account;
    const std::vector<Connection> connections = co_await m_connections.list();
    for (const Connection &connection : connections) {
        // The id must match and the connection must be a Plex account; a match of another kind is
        // passed over and ends as no account.
        if (connection.id() == profile.parentConnectionId && connection.plexAccount()) {
            account = *connection.plexAccount();
            break;
        }
    }
    if (!account)
        co_return PlexHomeSwitchStatus::success;
    // The prompt comes before the first attempt.
    const PlexHomeSwitchResult result =
            co_await mintPlexHomeUserToken(*account, *profile.plexHomeUserUuid, profile.displayName, std::move(prompt),
                                           true, m_clients, m_locale.currentTranslations(), &m_links, profile.id);
    co_return PlexHomeSwitchStatus(result.status);
}

std::optional<Profile> ProviderIdentityState::activeProfile() const
{
    return m_provider.activeProfile();
}

void ProviderIdentityState::commitActiveProfile(std::optional<Profile> profile)
{
    m_provider.commitActiveProfile(std::move(profile));
}

void BinderBindingControl::markUserInitiatedActivation(const QString &profileId)
{
    m_binder.markUserInitiatedActivation(profileId);
}

void BinderBindingControl::markPlexHomePreVerified(const QString &profileId)
{
    m_binder.markPlexHomePreVerified(profileId);
}

QCoro::Task<void> BinderBindingControl::rebindActive()
{
    // Hands on the binder's task without a coroutine of its own, so the caller awaits the binder's
    // work directly.
    return m_binder.rebindActive();
}

QCoro::Task<void> BinderBindingControl::rebindIfActive(const QString &profileId)
{
    return m_binder.rebindIfActive(profileId);
}

QCoro::Task<bool> BinderBindingControl::awaitBindingSettle()
{
    return m_provider.awaitBindingSettle();
}

bool BinderBindingControl::lastBindFailedUnreachable() const
{
    return m_binder.lastBindFailedUnreachable();
}

// --- the switch from the interface ---

namespace {

// `previousProfile` and `generation` are filled only when the outcome is `activated`; the caller
// must rule out the other outcomes before it reads `generation`. `previousProfile` may be empty
// even then, when no profile was active.
struct ActivationResult
{
    ProfileActivationOutcome outcome = ProfileActivationOutcome::failed;
    std::optional<Profile> previousProfile;
    std::optional<int> generation;
};

// A screen that is gone answers like a dismissed dialog, with no PIN.
QCoro::Task<std::optional<QString>> promptWhileMounted(ProfileSwitchUi *ui, QString displayName,
                                                       std::optional<QString> errorMessage)
{
    if (!ui->isMounted())
        co_return std::nullopt;
    co_return co_await ui->promptPin(std::move(displayName), std::move(errorMessage));
}

QCoro::Task<ActivationResult> activateVerifiedProfile(ProfileSwitchScope &scope, Profile profile,
                                                      std::optional<QString> pin)
{
    IdentityMutations &mutations = scope.mutations;
    const std::optional<QString> previousActiveId = activeIdOf(scope.identity);
    // Begun before the first wait, so a change that starts while the shelf session ends is
    // noticed. Each way out below finishes it.
    const int request = mutations.beginIdentityMutationRequest();
    std::optional<Profile> previous;
    std::optional<int> activationGeneration;
    std::exception_ptr error;
    try {
        // Choosing the profile that is already active leaves its shelf session open.
        if (previousActiveId && *previousActiveId != profile.id()) {
            co_await scope.shelf.endProfileSession(*previousActiveId);
            if (mutations.identityMutationGeneration() != request) {
                mutations.finishIdentityMutationRequest(request);
                co_return ActivationResult{ProfileActivationOutcome::cancelled, {}, {}};
            }
        }
        // Read after the wait, so it is the profile in place right before the activation and the
        // one to return to.
        previous = scope.identity.activeProfile();
        // Marked before the activation, so the mark already stands when the commit notifies
        // listeners.
        scope.binding.markUserInitiatedActivation(profile.id());
        QCoro::Task<bool> activation = mutations.activate(profile, pin);
        // The number activate has just taken (the request's when it refused the PIN).
        activationGeneration = mutations.identityMutationGeneration();
        if (co_await std::move(activation)) {
            mutations.finishIdentityMutationRequest(request);
            co_return ActivationResult{ProfileActivationOutcome::activated, previous, activationGeneration};
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Falls back to the request's number when an error came before the activation started: if
    // request 5 fails while ending the shelf session, 5 is expected.
    const int expected = activationGeneration.value_or(request);
    if (error && mutations.identityMutationGeneration() == expected)
        appLogger(lcProfileSwitch())
                .warning(QStringLiteral("Failed to activate profile ") + profile.id(), errorText(error));
    mutations.finishIdentityMutationRequest(request);
    // A newer number means the user or another operation moved on, so the result is a silent
    // cancel and not a failure to report.
    if (mutations.identityMutationGeneration() != expected)
        co_return ActivationResult{ProfileActivationOutcome::cancelled, {}, {}};
    // The old profile is still active, so the shelf session ended above begins again.
    if (previousActiveId && activeIdOf(scope.identity) == previousActiveId)
        scope.shelf.beginProfileSession(*previousActiveId);
    co_return ActivationResult{ProfileActivationOutcome::failed, {}, {}};
}

QCoro::Task<ActivationResult> activateProfileWithPin(ProfileSwitchScope &scope, Profile profile)
{
    if (const LocalProfile *local = profile.local(); local && local->isPinProtected()) {
        std::optional<QString> errorMessage;
        // Asks again after a refused PIN, with the reason as the message, until one is accepted,
        // the dialog is dismissed or the screen goes away.
        while (scope.ui.isMounted()) {
            const std::optional<QString> pin = co_await scope.ui.promptPin(profile.displayName(), errorMessage);
            if (!pin)
                co_return ActivationResult{ProfileActivationOutcome::cancelled, {}, {}};
            const PinTry attempt = co_await scope.mutations.tryPin(profile, *pin);
            if (attempt.accepted)
                co_return co_await activateVerifiedProfile(scope, profile, pin);
            errorMessage = pinTryErrorText(scope.texts, attempt, scope.texts.profiles()->incorrectPinTryAgain());
        }
        co_return ActivationResult{ProfileActivationOutcome::cancelled, {}, {}};
    }
    if (const PlexHomeProfile *home = profile.plexHome(); home && home->plexProtected) {
        ProfileSwitchUi *ui = &scope.ui;
        const QString name = profile.displayName();
        // The lambda is not itself a coroutine: it passes copies into promptWhileMounted, whose
        // frame then owns the texts while the dialog is open.
        PlexPinPrompt prompt = [ui, name](std::optional<QString> errorMessage) {
            return promptWhileMounted(ui, name, std::move(errorMessage));
        };
        const PlexHomeSwitchStatus check = co_await scope.plexHome.preVerify(*home, std::move(prompt));
        // The screen may have closed during the check; nothing has been activated at this point,
        // so the switch can simply end.
        if (!scope.ui.isMounted() || check == PlexHomeSwitchStatus::cancelled)
            co_return ActivationResult{ProfileActivationOutcome::cancelled, {}, {}};
        if (check == PlexHomeSwitchStatus::failed)
            co_return ActivationResult{ProfileActivationOutcome::failed, {}, {}};
        // The binder uses the token just minted instead of asking again.
        scope.binding.markPlexHomePreVerified(profile.id());
    }
    co_return co_await activateVerifiedProfile(scope, profile, std::nullopt);
}

} // namespace

// The scope is copied, but its members are references, so what they refer to must outlive the
// whole switch.
QCoro::Task<bool> switchProfileFromUi(ProfileSwitchScope scope, Profile profile)
{
    const ActivationResult result = co_await activateProfileWithPin(scope, profile);
    if (!scope.ui.isMounted())
        co_return false;
    const QString failedText = scope.texts.errors()->failedToSwitchProfile({.displayName = profile.displayName()});
    if (result.outcome == ProfileActivationOutcome::failed) {
        scope.ui.showErrorSnackBar(failedText);
        co_return false;
    }
    if (result.outcome == ProfileActivationOutcome::cancelled)
        co_return false;

    IdentityMutations &mutations = scope.mutations;
    int generation = *result.generation;
    // Captures `generation` by reference: once the restore below assigns its own number, the same
    // test applies to the restored profile.
    const auto isCurrentActivation = [&](const QString &id) {
        return mutations.committedIdentityGeneration() == generation && activeIdOf(scope.identity) == id;
    };
    if (!isCurrentActivation(profile.id()))
        co_return false;
    const bool bound = co_await scope.binding.awaitBindingSettle();
    // Comes before `bound` is used, because a bind that settled after a newer change says nothing
    // about this profile.
    if (!isCurrentActivation(profile.id()))
        co_return false;
    if (bound)
        co_return true;

    // Offline use is accepted only when the servers were merely unreachable and the profile owns
    // at least one download; otherwise the switch is undone.
    if (scope.binding.lastBindFailedUnreachable() && scope.ui.isMounted()) {
        const std::set<QString> owned = co_await scope.downloads.getDownloadOwnerKeysForProfile(profile.id());
        if (!isCurrentActivation(profile.id()))
            co_return false;
        if (!owned.empty()) {
            appLogger(lcProfileSwitch())
                    .info(QStringLiteral("Profile switch: keeping %1 active with no reachable servers (%2 offline "
                                         "downloads owned)")
                                  .arg(profile.displayName())
                                  .arg(owned.size()));
            co_return true;
        }
    }

    const std::optional<Profile> &previous = result.previousProfile;
    // With no previous profile, or when the same one was chosen again, there is nothing to go back
    // to and only the error is shown.
    if (previous && previous->id() != profile.id() && isCurrentActivation(profile.id())) {
        const QString previousId = previous->id();
        // Begun before the shelf wait; the restore reuses this number if nothing newer has begun
        // by then.
        const int request = mutations.beginIdentityMutationRequest();
        std::optional<QCoro::Task<void>> rebind;
        bool stop = false;
        std::exception_ptr error;
        try {
            co_await scope.shelf.endProfileSession(profile.id());
            // `stop` means a newer change took over, which ends the switch silently; a thrown
            // error is kept apart in `error`.
            stop = !isCurrentActivation(profile.id());
            std::optional<int> restored;
            if (!stop) {
                restored =
                        co_await mutations.restoreAfterFailedActivation(*previous, profile.id(), generation, request);
                stop = !restored;
            }
            if (!stop) {
                generation = *restored;
                stop = !isCurrentActivation(previousId);
            }
            if (!stop) {
                scope.binding.markUserInitiatedActivation(previousId);
                // Started but not awaited yet, so the settle wait can watch the running bind.
                // While `rebind` holds the task, it still has to be awaited.
                rebind = scope.binding.rebindActive();
                const bool rebound = co_await scope.binding.awaitBindingSettle();
                // Noted at once, because the identity may change again while the rebind task
                // finishes; both moments must still show the restored profile.
                const bool settledCurrent = isCurrentActivation(previousId);
                // Moved out and reset before the await, so if the task throws, the cleanup below
                // does not await it a second time.
                QCoro::Task<void> pending = std::move(*rebind);
                rebind.reset();
                co_await std::move(pending);
                stop = !settledCurrent || !isCurrentActivation(previousId);
                if (!stop && rebound)
                    scope.shelf.beginProfileSession(previousId);
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (rebind) {
            // The settle wait failed: the rebind still ends before the request does.
            try {
                co_await std::move(*rebind);
            } catch (...) {
                // Keeps the first error, as the later one may only follow from it.
                if (!error)
                    error = std::current_exception();
            }
        }
        if (error)
            appLogger(lcProfileSwitch())
                    .warning(QStringLiteral("Failed to restore %1 after profile switch failure").arg(previousId),
                             errorText(error));
        mutations.finishIdentityMutationRequest(request);
        // After an error the code goes on to the message below, even if `stop` was set as well.
        if (stop && !error)
            co_return false;
    }

    // Shown only while the last committed change is this switch's activation or its restore; a
    // newer commit makes the message out of date.
    if (scope.ui.isMounted() && mutations.committedIdentityGeneration() == generation)
        scope.ui.showErrorSnackBar(failedText);
    co_return false;
}

} // namespace zorvan
