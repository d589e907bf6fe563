#pragma once

#include "app/mixins/disposable_change_notifier.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

namespace zorvan {

class StorageService;

// The libraries the user has hidden, as library global keys
// ("<serverId>:<libraryId>"), for the active user or for one profile. Loads
// once on construction (await initFuture() before reading); reloadable after
// a profile switch. UI thread only.
class HiddenLibrariesProvider : public DisposableChangeNotifier
{
public:
    HiddenLibrariesProvider(std::optional<QString> profileId, StorageService &storage, QObject *parent = nullptr);

    QSet<QString> hiddenLibraryKeys() const { return m_hidden; }
    SharedFuture<void> initFuture() const { return m_initFuture; }

    // Hiding a hidden key or unhiding a shown one stores nothing and tells no one.
    QCoro::Task<void> hideLibrary(QString key);
    QCoro::Task<void> unhideLibrary(QString key);
    // (Re)loads the keys from storage and notifies.
    QCoro::Task<void> initialize();

private:
    QCoro::Task<void> setHidden(QString key, bool hidden);
    QCoro::Task<void> store(QSet<QString> keys);

    std::optional<QString> m_profileId;
    StorageService &m_storage;
    QSet<QString> m_hidden;
    bool m_initialized = false;
    SharedFuture<void> m_initFuture;
};

} // namespace zorvan
