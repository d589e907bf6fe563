/*
 * Shares one opening of the preference store among the services built over it, and repairs a store
 * file or credential entry that cannot be read. A service is initialised through
 * initializeService, which awaits sharedCache() before calling onInit(). The state of the opening
 * lives in Opening, held by this object and by each runOpening coroutine; a repair puts a new
 * future there, and an older opening that finds it leaves the state alone. Both repairs reset the
 * services, but the kept settings instance survives.
 */
#include "app/services/settings/preference_services.h"

#include "app/services/profiles/credential_vault.h"
#include "app/services/services_log.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

using StorePtr = PreferenceServices::StorePtr;

// The shared opening of the store. Openings under way hold it too, so one that
// completes after its owner is gone touches nothing freed.
struct PreferenceServices::Opening
{
    CacheLoader loader;
    std::optional<SharedFuture<StorePtr>> future;
    StorePtr openedStore;
};

// Parameters are taken by value because an opening may outlive its caller. A failure in `after`
// fails the whole opening, so waiters do not receive a store whose follow-up writes broke off.
QCoro::Task<void> PreferenceServices::runOpening(std::shared_ptr<Opening> state, Promise<StorePtr> opening,
                                                 AfterOpening after)
{
    StorePtr store;
    std::exception_ptr error;
    try {
        store = co_await state->loader();
        if (after)
            co_await after(store);
    } catch (...) {
        error = std::current_exception();
    }
    // A repair may have stored a newer future meanwhile. This opening then leaves the state
    // untouched but still settles its own promise, so those who awaited it get an answer.
    const bool current = state->future && state->future->sameAs(opening.future());
    if (error) {
        // Cleared before the promise is settled: a waiter resumed by the error can call
        // sharedCache() and start a new opening instead of joining the failed one.
        if (current)
            state->future.reset();
        opening.setException(error);
    } else {
        if (current)
            state->openedStore = store;
        opening.setValue(store);
    }
}

namespace {

QCoro::Task<void> writeSalvagedCredentials(StorePtr store, SalvagedPrefsCredentials salvaged)
{
    if (salvaged.vaultKey)
        co_await store->setString(CredentialVault::keyPreference(), *salvaged.vaultKey);
    for (const auto &[key, value] : salvaged.sessions)
        co_await store->setString(key, value);
}

} // namespace

PreferenceServices::PreferenceServices(const AppPaths &paths, CacheLoader loader)
    : m_paths(paths), m_recovery(paths), m_opening(std::make_shared<Opening>())
{
    // The default loader captures a copy of the recovery, not this object, so an opening under way
    // can go on after the destructor.
    m_opening->loader =
            loader ? std::move(loader) : CacheLoader([recovery = m_recovery] { return openStore(recovery); });
}

PreferenceServices::~PreferenceServices() = default;

QCoro::Task<StorePtr> PreferenceServices::sharedCache()
{
    std::optional<SharedFuture<StorePtr>> opening = m_opening->future;
    if (!opening) {
        Promise<StorePtr> promise;
        opening = promise.future();
        // Stored before runOpening starts, because that coroutine runs at once up to its first
        // suspension and compares this future with its own.
        m_opening->future = opening;
        runOpening(m_opening, promise);
    }
    co_return co_await *opening;
}

StorePtr PreferenceServices::openedStore() const
{
    return m_opening->openedStore;
}

QCoro::Task<StorePtr> PreferenceServices::loadSharedCache()
{
    return openStore(m_recovery);
}

QCoro::Task<StorePtr> PreferenceServices::openStore(PrefsRecovery recovery)
{
    recovery.assertStoreReadable();
    std::exception_ptr error;
    try {
        co_return co_await PreferenceStore::open(recovery.storeFile(), recovery.legacyStoreFile());
    } catch (...) {
        error = std::current_exception();
    }
    // Damage is described only after opening has failed. If none is found the first error goes on
    // unchanged; otherwise it is logged and the damage is thrown in its place.
    auto damage = recovery.describeCurrentStoreDamage(false);
    if (!damage)
        std::rethrow_exception(error);
    appLogger(lcPrefs()).error(QStringLiteral("Preference store could not be parsed"), errorText(error));
    throw *damage;
}

QCoro::Task<void> PreferenceServices::initializeService(BaseSharedPreferencesService &service)
{
    service.m_cache = co_await sharedCache();
    co_await service.onInit();
}

QCoro::Task<std::shared_ptr<SettingsService>> PreferenceServices::settings()
{
    // co_return of an lvalue moves from it: hand out copies of the kept instance.
    if (m_keptSettings)
        co_return std::shared_ptr<SettingsService>(m_keptSettings);
    std::function<std::shared_ptr<SettingsService>()> create = [] {
        struct Made : SettingsService
        {};
        return std::static_pointer_cast<SettingsService>(std::make_shared<Made>());
    };
    // Ends quietly, without reading this object, when it has gone meanwhile.
    auto service = co_await m_life.guard(initializeInstance<SettingsService>(m_settings, std::move(create)));
    // Several callers can resume here in turn. The first fixes the kept instance, and the later
    // ones return that same one.
    if (!m_keptSettings)
        m_keptSettings = service;
    co_return std::shared_ptr<SettingsService>(m_keptSettings);
}

SettingsService &PreferenceServices::settingsInstance() const
{
    if (!m_keptSettings)
        throw StateError(QStringLiteral("SettingsService has not been initialized. Call SettingsService.getInstance() "
                                        "first."));
    return *m_keptSettings;
}

QCoro::Task<std::shared_ptr<StorageService>> PreferenceServices::storage()
{
    return initializeInstance<StorageService>(m_storage, [] {
        struct Made : StorageService
        {};
        return std::static_pointer_cast<StorageService>(std::make_shared<Made>());
    });
}

QCoro::Task<PrefsRepairOutcome> PreferenceServices::repairCorruptStore(bool reopen)
{
    const QuarantineResult quarantined = m_recovery.quarantine();
    PrefsRepairOutcome outcome;
    outcome.backupPath = quarantined.backupPath;
    // Only a file known to be all zero bytes counts as holding no credentials; an unknown shape is
    // reported as holding them.
    outcome.backupHasCredentials = !(quarantined.shape && quarantined.shape->everyByteZero);
    resetSingletons();
    const SalvagedPrefsCredentials &salvaged = quarantined.salvaged;
    if (reopen) {
        // Every user of the shared store waits for the reopening and the
        // salvaged credentials written back.
        Promise<StorePtr> promise;
        // Replaced before runOpening so that sharedCache() callers join this reopening, and an
        // older one still running no longer counts as current.
        m_opening->future = promise.future();
        m_opening->openedStore.reset();
        AfterOpening writeBack = [salvaged](StorePtr store) { return writeSalvagedCredentials(store, salvaged); };
        runOpening(m_opening, promise, writeBack);
        co_await promise.future();
        // Reached only when both the opening and the write-back succeeded, since either failure is
        // thrown by the await above.
        outcome.signInsKept = salvaged.vaultKey.has_value();
        outcome.lostSessions = salvaged.lost;
        outcome.restartRequired = false;
    } else {
        const bool seeded = m_recovery.seedStore(salvaged);
        appLogger(lcPrefs()).warning(
                QStringLiteral("Preference store quarantined; a restart is required before it can be reopened"));
        outcome.signInsKept = seeded && salvaged.vaultKey.has_value();
        // Salvaged sessions count as lost when the seed file was not written: with 1 already lost
        // and 2 salvaged, the result is 1 if seeded and 3 if not.
        outcome.lostSessions = salvaged.lost + (seeded ? 0 : int(salvaged.sessions.size()));
        outcome.restartRequired = true;
    }
    co_return outcome;
}

QCoro::Task<PrefsRepairOutcome> PreferenceServices::dropUnreadableCredential(QString key)
{
    PrefsRepairOutcome outcome;
    // The backup comes before the removal, so it still contains the entry about to be dropped.
    outcome.backupPath = m_recovery.backupStore();
    auto store = co_await sharedCache();
    co_await store->remove(key);
    resetSingletons();
    appLogger(lcPrefs()).warning(QStringLiteral("Removed unreadable credential preference \"%1\"").arg(key));
    const bool vaultKey = key == CredentialVault::keyPreference();
    outcome.backupHasCredentials = true;
    // Dropping the vault key gives signInsKept false and lostSessions 0; dropping another key
    // keeps the sign-ins and counts one lost session.
    outcome.signInsKept = !vaultKey;
    outcome.lostSessions = vaultKey ? 0 : 1;
    outcome.restartRequired = false;
    co_return outcome;
}

} // namespace zorvan
