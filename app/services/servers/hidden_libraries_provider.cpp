/*
 * Keeps the hidden library keys in memory and writes the whole set to StorageService on a change,
 * under the profile when an id was given and under the general entry otherwise. Hiding and
 * unhiding both go through setHidden, which updates the set, waits for store and then notifies,
 * even when the save failed.
 */
#include "app/services/servers/hidden_libraries_provider.h"

#include "app/services/services_log.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// A QCoro task starts at once and initialize() never suspends, so the keys are read before the
// constructor ends. m_initFuture must stay the last member, because that load writes m_hidden and
// m_initialized.
HiddenLibrariesProvider::HiddenLibrariesProvider(std::optional<QString> profileId, StorageService &storage,
                                                 QObject *parent)
    : DisposableChangeNotifier(parent),
      m_profileId(std::move(profileId)),
      m_storage(storage),
      m_initFuture(share(initialize()))
{}

QCoro::Task<void> HiddenLibrariesProvider::initialize()
{
    m_hidden = m_profileId ? m_storage.getHiddenLibrariesForProfile(*m_profileId) : m_storage.getHiddenLibraries();
    m_initialized = true;
    safeNotifyListeners();
    co_return;
}

// A failed write keeps the change in memory for this run and is logged.
QCoro::Task<void> HiddenLibrariesProvider::store(QSet<QString> keys)
{
    try {
        if (m_profileId)
            co_await m_storage.saveHiddenLibrariesForProfile(*m_profileId, keys);
        else
            co_await m_storage.saveHiddenLibraries(keys);
    } catch (...) {
        appLogger(lcLibraries())
                .warning(QStringLiteral("HiddenLibrariesProvider: saving hidden libraries failed"),
                         errorText(std::current_exception()));
    }
}

QCoro::Task<void> HiddenLibrariesProvider::hideLibrary(QString key)
{
    co_await setHidden(std::move(key), true);
}

QCoro::Task<void> HiddenLibrariesProvider::unhideLibrary(QString key)
{
    co_await setHidden(std::move(key), false);
}

QCoro::Task<void> HiddenLibrariesProvider::setHidden(QString key, bool hidden)
{
    // Still false when the first load threw; loading again keeps the save below from replacing
    // stored keys with a set that lacks them.
    if (!m_initialized)
        co_await initialize();
    if (m_hidden.contains(key) == hidden)
        co_return;
    QSet<QString> next = m_hidden;
    if (hidden)
        next.insert(key);
    else
        next.remove(key);
    // Set before the wait, so that a second call made during the save builds on this change.
    m_hidden = next;
    co_await store(std::move(next));
    safeNotifyListeners();
}

} // namespace zorvan
