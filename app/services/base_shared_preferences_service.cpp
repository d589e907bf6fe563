/*
 * Starts the preference services over one shared PreferenceStore. A request enters
 * initializeErased, which returns a finished service or joins a run in progress; otherwise
 * runInitialization creates the service, waits for sharedCache, calls onInit and publishes the
 * result. Both the store and the services pass through shared futures in one process-wide state,
 * so concurrent callers wait for the same work. The repair methods set aside a broken store or
 * remove one broken credential, then reset the services so that the next request builds them
 * again.
 */
#include "app/services/base_shared_preferences_service.h"

#include "app/services/credential_vault.h"
#include "app/services/preference_keys.h"
#include "app/services/services_log.h"
#include "app/utils/app_logger.h"

namespace zorvan {

namespace {

using ServicePtr = std::shared_ptr<BaseSharedPreferencesService>;
using StorePtr = BaseSharedPreferencesService::StorePtr;

// Process-wide state of the preference services.
struct SharedState {
    // Set when an opening starts and kept after success, so later callers share its store. A
    // failed opening clears it, which lets the next sharedCache call try again.
    std::optional<SharedFuture<StorePtr>> sharedCacheFuture;
    // Filled only when the current opening succeeds, so openedStoreOrNull can answer without
    // waiting.
    StorePtr openedStore;
    BaseSharedPreferencesService::CacheLoader cacheLoader;
    // Counted up by resetSingletons; a run that began under a smaller number knows that its
    // service is outdated.
    quint64 generation = 0;
    std::unordered_map<std::type_index, ServicePtr> instances;
    // Runs still in progress. An entry goes when its run ends, so a failed service can be
    // requested again.
    std::unordered_map<std::type_index, SharedFuture<ServicePtr>> initializations;
};

SharedState &state()
{
    // Built on first use, so it does not depend on the initialization order of other static
    // objects. No lock guards it; its users must stay on one thread.
    static SharedState s;
    return s;
}

using AfterOpening = std::function<QCoro::Task<void>(StorePtr)>;

// Opens the store (and runs `after` on it) for the shared opening `opening`.
QCoro::Task<void> runOpening(Promise<StorePtr> opening, AfterOpening after = {})
{
    // The loader is copied before the first wait, so replacing or clearing the test loader
    // meanwhile does not destroy the one that is running.
    auto loader = state().cacheLoader ? state().cacheLoader : BaseSharedPreferencesService::CacheLoader(
                                                                  &BaseSharedPreferencesService::loadSharedCache);
    StorePtr store;
    std::exception_ptr error;
    try {
        store = co_await loader();
        // A failure in this step counts as a failed opening, even though the store itself was
        // loaded.
        if (after)
            co_await after(store);
    } catch (...) {
        error = std::current_exception();
    }
    auto &st = state();
    // A repair or a test reset may have replaced the future during the wait. An overtaken opening
    // still answers its own waiters but must not touch the shared state.
    const bool current = st.sharedCacheFuture && st.sharedCacheFuture->sameAs(opening.future());
    if (error) {
        if (current)
            st.sharedCacheFuture.reset();
        opening.setException(error);
    } else {
        // The store is recorded before the promise is fulfilled, so a waiter that resumes at once
        // already finds it in openedStore.
        if (current)
            st.openedStore = store;
        opening.setValue(store);
    }
}

} // namespace

namespace detail {
void handleUnreadablePreference(const std::shared_ptr<PreferenceStore> &store, const QString &key,
                                const PreferenceTypeError &error)
{
    const QString errorMessage = error.toString();
    // A credential is never dropped here: the exception leaves the stored value in place, so that
    // dropUnreadableCredential can back it up before removing it.
    if (isSensitivePrefKey(key)) {
        appLogger(lcPrefs()).error(QStringLiteral("Credential preference \"%1\" is unreadable").arg(key), errorMessage);
        throw UnreadableSensitivePreferenceException(key, error.kind());
    }
    appLogger(lcPrefs()).warning(QStringLiteral("Dropping preference \"%1\" with an unreadable stored type").arg(key),
                                 errorMessage);
    // The removal runs in the background because this function cannot wait; if it fails, that is
    // only logged at debug level.
    runDetached(store->remove(key), QStringLiteral("Could not drop unreadable preference \"%1\"").arg(key),
                LogLevel::debug);
}
} // namespace detail

std::optional<QString> readTolerantString(const std::shared_ptr<PreferenceStore> &store, const QString &key)
{
    return readPreferenceTolerantly<QString>(store, key,
                                             [](PreferenceStore &s, const QString &k) { return s.getString(k); });
}

BaseSharedPreferencesService::BaseSharedPreferencesService() = default;
BaseSharedPreferencesService::~BaseSharedPreferencesService() = default;

QCoro::Task<void> BaseSharedPreferencesService::onInit() { co_return; }

QCoro::Task<StorePtr> BaseSharedPreferencesService::sharedCache()
{
    auto &st = state();
    std::optional<SharedFuture<StorePtr>> opening = st.sharedCacheFuture;
    if (!opening) {
        Promise<StorePtr> promise;
        opening = promise.future();
        // The future is published before runOpening starts, because the coroutine runs at once up
        // to its first real wait and compares itself with this field. The local copy stays valid
        // even when a failed opening clears the field.
        st.sharedCacheFuture = opening;
        runOpening(promise);
    }
    co_return co_await *opening;
}

// Both arguments are taken by value so that they live through the waits. The vault key is written
// first, so an interruption does not leave restored sessions without it.
QCoro::Task<void> writeSalvagedCredentials(StorePtr store, SalvagedPrefsCredentials salvaged)
{
    if (salvaged.vaultKey)
        co_await store->setString(CredentialVault::keyPreference(), *salvaged.vaultKey);
    for (const auto &[key, value] : salvaged.sessions)
        co_await store->setString(key, value);
}

QCoro::Task<PrefsRepairOutcome> BaseSharedPreferencesService::repairCorruptStore(bool reopen)
{
    const QuarantineResult quarantined = PrefsRecovery::quarantine();
    PrefsRepairOutcome outcome;
    outcome.backupPath = quarantined.backupPath;
    // The backup is assumed to hold credentials unless its shape is known and every byte is zero.
    outcome.backupHasCredentials = !(quarantined.shape && quarantined.shape->everyByteZero);
    // Raising the generation here makes service runs that are still in progress start again
    // instead of publishing a service on the old store.
    resetSingletons();
    const SalvagedPrefsCredentials &salvaged = quarantined.salvaged;
    if (reopen) {
        // Every user of the shared store waits for the reopening and the
        // salvaged credentials written back.
        auto &st = state();
        Promise<StorePtr> promise;
        st.sharedCacheFuture = promise.future();
        st.openedStore.reset();
        // The salvaged data is written inside the opening, so waiters resume only after the
        // credentials are back. If loading or writing fails, the wait below throws and no outcome
        // is returned.
        runOpening(promise, [salvaged](StorePtr store) { return writeSalvagedCredentials(store, salvaged); });
        co_await promise.future();
        outcome.signInsKept = salvaged.vaultKey.has_value();
        outcome.lostSessions = salvaged.lost;
        outcome.restartRequired = false;
    } else {
        const bool seeded = PrefsRecovery::seedStore(salvaged);
        appLogger(lcPrefs()).warning(
                QStringLiteral("Preference store quarantined; a restart is required before it can be reopened"));
        outcome.signInsKept = seeded && salvaged.vaultKey.has_value();
        // When seeding fails, the salvaged sessions are lost too: with 1 already lost and 3
        // salvaged, the result is 4 instead of 1.
        outcome.lostSessions = salvaged.lost + (seeded ? 0 : int(salvaged.sessions.size()));
        outcome.restartRequired = true;
    }
    co_return outcome;
}

QCoro::Task<PrefsRepairOutcome> BaseSharedPreferencesService::dropUnreadableCredential(QString key)
{
    PrefsRepairOutcome outcome;
    // The backup comes before the removal, so the unreadable value is still in the copy.
    outcome.backupPath = PrefsRecovery::backupStore();
    auto store = co_await sharedCache();
    co_await store->remove(key);
    resetSingletons();
    appLogger(lcPrefs()).warning(QStringLiteral("Removed unreadable credential preference \"%1\"").arg(key));
    const bool vaultKey = key == CredentialVault::keyPreference();
    outcome.backupHasCredentials = true;
    // Losing the vault key gives up the sign-ins as a whole, so no single session is counted;
    // another key costs exactly one session.
    outcome.signInsKept = !vaultKey;
    outcome.lostSessions = vaultKey ? 0 : 1;
    outcome.restartRequired = false;
    co_return outcome;
}

QCoro::Task<StorePtr> BaseSharedPreferencesService::loadSharedCache()
{
    // This check stands outside the try block, so what it throws reaches the caller unchanged.
    PrefsRecovery::assertStoreReadable();
    std::exception_ptr error;
    try {
        co_return co_await PreferenceStore::open(PrefsRecovery::storeFile(), PrefsRecovery::legacyStoreFile());
    } catch (...) {
        error = std::current_exception();
    }
    // An opening error is replaced by a damage report only if the file proves damaged; otherwise
    // the original error is passed on.
    auto damage = PrefsRecovery::describeCurrentStoreDamage(false);
    if (!damage)
        std::rethrow_exception(error);
    appLogger(lcPrefs()).error(QStringLiteral("Preference store could not be parsed"), errorText(error));
    throw *damage;
}

void BaseSharedPreferencesService::setCacheLoaderForTesting(CacheLoader loader)
{
    state().cacheLoader = std::move(loader);
}

BaseSharedPreferencesService::StorePtr BaseSharedPreferencesService::openedStoreOrNull()
{
    return state().openedStore;
}

// Forgets the services but keeps the opened store. Callers already waiting on a run hold their own
// future and still get an answer.
void BaseSharedPreferencesService::resetSingletons()
{
    auto &st = state();
    ++st.generation;
    st.initializations.clear();
    st.instances.clear();
}

void BaseSharedPreferencesService::resetForTesting()
{
    resetSingletons();
    state().sharedCacheFuture.reset();
    state().openedStore.reset();
    state().cacheLoader = nullptr;
}

QCoro::Task<ServicePtr> BaseSharedPreferencesService::initializeErased(std::type_index type, Factory create)
{
    auto &st = state();
    if (auto it = st.instances.find(type); it != st.instances.end())
        co_return ServicePtr(it->second); // a copy: co_return moves from an lvalue
    std::optional<SharedFuture<ServicePtr>> pending;
    if (auto it = st.initializations.find(type); it != st.initializations.end()) {
        pending = it->second;
    } else {
        Promise<ServicePtr> promise;
        pending = promise.future();
        // The entry must exist before the run starts. A run that finishes without waiting removes
        // its entry, and adding it afterwards would leave a finished run in the map.
        st.initializations.emplace(type, *pending);
        runInitialization(type, std::move(create), promise);
    }
    co_return co_await *pending;
}

QCoro::Task<void> BaseSharedPreferencesService::runInitialization(std::type_index type, Factory create,
                                                                  Promise<ServicePtr> result)
{
    auto &st = state();
    // If the run starts at generation 4 and a reset raises it to 5 during a wait, the comparison
    // after onInit marks the service stale.
    const quint64 generation = st.generation;
    ServicePtr service;
    bool stale = false;
    std::exception_ptr error;
    try {
        service = create();
        service->m_cache = co_await sharedCache();
        co_await service->onInit();
        stale = generation != st.generation;
        // Published only after onInit, so instances never hands out a half-initialized service.
        if (!stale)
            st.instances[type] = service;
    } catch (...) {
        error = std::current_exception();
    }
    auto forget = [&] {
        auto it = st.initializations.find(type);
        // After a reset the entry may belong to a newer run of the same type, which must stay.
        if (it != st.initializations.end() && it->second.sameAs(result.future()))
            st.initializations.erase(it);
    };
    if (stale) {
        // A reset overtook this initialisation: its service never becomes the
        // singleton; build (or join) one on the current store instead.
        forget();
        try {
            service = co_await initializeErased(type, create);
        } catch (...) {
            error = std::current_exception();
        }
    }
    forget();
    // A failure goes to every caller waiting on this run; the entry is already gone, so a later
    // request starts afresh.
    if (error)
        result.setException(error);
    else
        result.setValue(service);
}

bool BaseSharedPreferencesService::readBool(const QString &key, bool defaultValue)
{
    return readNullableBool(key).value_or(defaultValue);
}

std::optional<bool> BaseSharedPreferencesService::readNullableBool(const QString &key)
{
    return readTolerant<bool>(key, [](PreferenceStore &s, const QString &k) { return s.getBool(k); });
}

qint64 BaseSharedPreferencesService::readInt(const QString &key, qint64 defaultValue)
{
    return readNullableInt(key).value_or(defaultValue);
}

std::optional<qint64> BaseSharedPreferencesService::readNullableInt(const QString &key)
{
    return readTolerant<qint64>(key, [](PreferenceStore &s, const QString &k) { return s.getInt(k); });
}

double BaseSharedPreferencesService::readDouble(const QString &key, double defaultValue)
{
    return readTolerant<double>(key, [](PreferenceStore &s, const QString &k) { return s.getDouble(k); })
        .value_or(defaultValue);
}

QString BaseSharedPreferencesService::readString(const QString &key, const QString &defaultValue)
{
    return readNullableString(key).value_or(defaultValue);
}

std::optional<QString> BaseSharedPreferencesService::readNullableString(const QString &key)
{
    return readTolerantString(m_cache, key);
}

// A missing list and a stored empty list look the same to the caller.
QStringList BaseSharedPreferencesService::readStringList(const QString &key)
{
    return readTolerant<QStringList>(key, [](PreferenceStore &s, const QString &k) { return s.getStringList(k); })
        .value_or(QStringList());
}

// Accepts only a JSON object; an array such as [1,2] is treated like plain text. With
// legacyStringOk, the text title becomes {"key":"title","descending":false}; without it the result
// is an empty object.
Json BaseSharedPreferencesService::decodeJsonStringToMap(const QString &text, bool legacyStringOk)
{
    if (std::optional<Json> decoded = tryParseJson(text); decoded && decoded->is_object())
        return std::move(*decoded);
    if (legacyStringOk)
        return Json{{"key", text.toStdString()}, {"descending", false}};
    return Json::object();
}

// The map keeps ownership. The pointer becomes invalid when addListenable replaces the value under
// the same key.
ObservableValueBase *BaseSharedPreferencesService::listenable(const QString &key) const
{
    auto it = m_listenables.find(key);
    return it == m_listenables.end() ? nullptr : it->second.get();
}

void BaseSharedPreferencesService::addListenable(const QString &key, std::unique_ptr<ObservableValueBase> value)
{
    m_listenables[key] = std::move(value);
}

void BaseSharedPreferencesService::setActivePref(std::shared_ptr<const PrefBase> pref)
{
    // The key is copied first because pref is moved from on the next line.
    const QString key = pref->key();
    m_activePrefs[key] = std::move(pref);
}

void BaseSharedPreferencesService::refreshActiveListenables()
{
    // Works on a copy of the list, so a refresh that leads to setActivePref cannot invalidate the
    // loop, and the shared pointers keep each preference alive.
    std::vector<std::shared_ptr<const PrefBase>> prefs;
    prefs.reserve(m_activePrefs.size());
    for (const auto &[key, pref] : m_activePrefs)
        prefs.push_back(pref);
    for (const auto &pref : prefs) {
        if (auto *observable = listenable(pref->key()))
            pref->refreshListenable(*this, *observable);
    }
}

} // namespace zorvan
