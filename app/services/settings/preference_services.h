#pragma once

#include "app/services/settings/base_shared_preferences_service.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/prefs_recovery.h"
#include "app/utils/app_paths.h"
#include "app/utils/async/async_singleton.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class SettingsService;
class StorageService;

// Where PreferenceServices keeps one service type's instance: the service and
// its one initialisation, and the reset generation they belong to.
template <typename T>
struct PreferenceServiceSlot
{
    AsyncSingleton<T> instance;
    quint64 generation = 0;
};

// The preference store of one application context and the services over it
// (SettingsService, StorageService): the one shared opening of the store, each
// service's one initialisation, and the repairs of a damaged store file, which
// reset the services. Owned by the AppContext; UI thread only.
class PreferenceServices
{
public:
    using StorePtr = std::shared_ptr<PreferenceStore>;
    using CacheLoader = std::function<QCoro::Task<StorePtr>()>;

    // `loader` replaces the opening procedure (loadSharedCache) when given.
    explicit PreferenceServices(const AppPaths &paths, CacheLoader loader = {});
    ~PreferenceServices();
    PreferenceServices(const PreferenceServices &) = delete;
    PreferenceServices &operator=(const PreferenceServices &) = delete;

    const PrefsRecovery &recovery() const { return m_recovery; }
    // The folders of the context whose store this is.
    const AppPaths &paths() const { return m_paths; }

    // The one opening of the store shared by every service; a failed opening
    // is forgotten so the next call opens again.
    QCoro::Task<StorePtr> sharedCache();
    // The store once its opening has completed; null otherwise.
    StorePtr openedStore() const;
    // The default opening procedure: damage check, one-time migration, load.
    QCoro::Task<StorePtr> loadSharedCache();

    // The settings, initialised on first use and kept from then on: a reset
    // of the services never replaces them.
    QCoro::Task<std::shared_ptr<SettingsService>> settings();
    // The settings; throws StateError before settings() completed once.
    SettingsService &settingsInstance() const;
    std::shared_ptr<SettingsService> settingsOrNull() const { return m_keptSettings; }
    // The storage service, initialised on first use; a reset builds a new one.
    QCoro::Task<std::shared_ptr<StorageService>> storage();

    // The service kept in `slot`, built with `create` when there is none, given
    // the shared store and initialised (onInit) before it is handed out.
    // Concurrent callers share one initialisation; one overtaken by a reset is
    // discarded and a service is built (or joined) on the current store.
    template <typename T>
    QCoro::Task<std::shared_ptr<T>> initializeInstance(PreferenceServiceSlot<T> &slot,
                                                       std::function<std::shared_ptr<T>()> create);

    // Repair of a damaged store file: quarantine it, then reopen the store
    // with the salvaged credentials (reopen) or seed a fresh file for the next
    // start. Resets the services.
    QCoro::Task<PrefsRepairOutcome> repairCorruptStore(bool reopen);
    // Backs the store up and removes one credential entry that cannot be read.
    QCoro::Task<PrefsRepairOutcome> dropUnreadableCredential(QString key);
    // Raises the generation: every service and initialisation is forgotten.
    void resetSingletons() { m_resets.supersede(); }

private:
    struct Opening;
    using AfterOpening = std::function<QCoro::Task<void>(StorePtr)>;
    static QCoro::Task<StorePtr> openStore(PrefsRecovery recovery);
    // Opens the store (and runs `after` on it) for the shared opening `opening`.
    static QCoro::Task<void> runOpening(std::shared_ptr<Opening> state, Promise<StorePtr> opening,
                                        AfterOpening after = {});
    QCoro::Task<void> initializeService(BaseSharedPreferencesService &service);

    AppPaths m_paths;
    PrefsRecovery m_recovery;
    // The opening's state, shared with the openings under way.
    std::shared_ptr<Opening> m_opening;
    LifeGuard m_resets; // its generation is the one the slots compare with
    PreferenceServiceSlot<SettingsService> m_settings;
    PreferenceServiceSlot<StorageService> m_storage;
    std::shared_ptr<SettingsService> m_keptSettings;
    LifeGuard m_life;
};

template <typename T>
QCoro::Task<std::shared_ptr<T>> PreferenceServices::initializeInstance(PreferenceServiceSlot<T> &slot,
                                                                       std::function<std::shared_ptr<T>()> create)
{
    auto initialize = [this](T &service) { return initializeService(service); };
    for (;;) {
        const quint64 generation = m_resets.generation();
        if (slot.generation != generation) {
            slot.instance.reset();
            slot.generation = generation;
        }
        auto pending = slot.instance.getInstance(create, initialize);
        // Ends quietly once these services are gone: a start that answers
        // after the teardown finds nothing of them left to touch.
        std::shared_ptr<T> service = co_await m_life.guard(std::move(pending));
        if (generation == m_resets.generation())
            co_return service;
    }
}

} // namespace zorvan
