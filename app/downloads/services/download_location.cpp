/*
 * Moves the stored download location from one value to another as a single transaction. Both
 * setters queue the same install, which writes the path, then the type, then has the storage read
 * them again. When one of these steps throws, the earlier pair is written back and the caller gets
 * the first error. A document-tree root is handed to the release callback only after the
 * preferences have been moved or a restore was tried.
 */
#include "app/downloads/services/download_location.h"

#include "app/downloads/services/download_storage_log.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/saf_storage_service.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

DownloadLocation::DownloadLocation(SerialFutureQueue &safOwnership, DownloadStorageService &storage,
                                   const SafStorageService &saf, SettingsAccess settings,
                                   ReleaseSafRoot releaseSafRootIfUnowned)
    : m_safOwnership(safOwnership),
      m_storage(storage),
      m_saf(saf),
      m_settings(std::move(settings)),
      m_releaseSafRootIfUnowned(std::move(releaseSafRootIfUnowned))
{}

QCoro::Task<void> DownloadLocation::setDownloadLocation(QString path)
{
    DownloadLocationValue next{.path = std::move(path), .type = QStringLiteral("file")};
    // The old location is read inside the queued work, not here, so an install waiting behind
    // another one starts from what that one left.
    auto install = [this, next] { return installDownloadLocation(next); };
    co_await m_safOwnership.run(install);
}

QCoro::Task<void> DownloadLocation::resetDownloadLocation()
{
    auto install = [this] { return installDownloadLocation(DownloadLocationValue{}); };
    co_await m_safOwnership.run(install);
}

DownloadLocationValue DownloadLocation::readDownloadLocation() const
{
    SettingsService *settings = m_settings ? m_settings() : nullptr;
    if (!settings)
        return {};
    return {.path = settings->read(SettingsCatalogue::customDownloadPath),
            .type = settings->read(SettingsCatalogue::customDownloadPathType)};
}

SettingsService &DownloadLocation::requireSettings() const
{
    SettingsService *settings = m_settings ? m_settings() : nullptr;
    if (!settings)
        throw StateError(
                QStringLiteral("SettingsService has not been initialized. Call SettingsService.getInstance() first."));
    return *settings;
}

QCoro::Task<void> DownloadLocation::writeDownloadPath(std::optional<QString> path)
{
    SettingsService &settings = requireSettings();
    co_await settings.write(SettingsCatalogue::customDownloadPath, std::move(path));
}

QCoro::Task<void> DownloadLocation::writeDownloadPathType(std::optional<QString> type)
{
    SettingsService &settings = requireSettings();
    co_await settings.write(SettingsCatalogue::customDownloadPathType, std::move(type));
}

QCoro::Task<void> DownloadLocation::refreshDownloadStorage()
{
    m_storage.refreshCustomPath();
    co_return;
}

std::optional<QString> DownloadLocation::canonicalRootForLocation(const DownloadLocationValue &location) const
{
    if (location.type != QStringLiteral("saf") || !location.path)
        return std::nullopt;
    return m_saf.resolvePersistedPermissionUri(*location.path);
}

QCoro::Task<void> DownloadLocation::installDownloadLocation(DownloadLocationValue next)
{
    const DownloadLocationValue previous = readDownloadLocation();
    const std::optional<QString> previousRoot = canonicalRootForLocation(previous);
    const std::optional<QString> nextRoot = canonicalRootForLocation(next);
    // Refused before the first write, so there is nothing to restore and the old location stays in
    // force.
    if (next.type == QStringLiteral("saf") && next.path && !nextRoot)
        throw DownloadStorageException(QStringLiteral("Selected SAF root has no persisted permission"), next.path,
                                       QStringLiteral("StateError: Persisted SAF permission is unavailable"));

    bool persisted = false;
    std::exception_ptr failure;
    try {
        co_await writeDownloadPath(next.path);
        co_await writeDownloadPathType(next.type);
        persisted = true;
        co_await refreshDownloadStorage();
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the error is kept and the restoring,
        // which has to await, happens below.
        failure = std::current_exception();
    }
    if (failure) {
        // Each restore step has its own try, so a path that cannot be written back does not keep
        // the type or the refresh from being tried. Only the first restore error is logged.
        std::exception_ptr restoreFailure;
        try {
            co_await writeDownloadPath(previous.path);
        } catch (...) {
            restoreFailure = std::current_exception();
        }
        try {
            co_await writeDownloadPathType(previous.type);
        } catch (...) {
            if (!restoreFailure)
                restoreFailure = std::current_exception();
        }
        try {
            co_await refreshDownloadStorage();
        } catch (...) {
            if (!restoreFailure)
                restoreFailure = std::current_exception();
        }
        if (restoreFailure)
            appLogger(lcDownloadStorage())
                    .error(QStringLiteral("Failed to restore download location after transition failure"),
                           errorText(restoreFailure));
        // After a failed write the new root is offered for release; after a failed refresh it is
        // not. A new root equal to the previous one is kept, because the restored location relies
        // on it.
        if (!persisted && nextRoot && nextRoot != previousRoot && m_releaseSafRootIfUnowned)
            co_await m_releaseSafRootIfUnowned(*nextRoot);
        std::rethrow_exception(failure);
    }
    // Going from a tree root to the default leaves nextRoot empty, so the two differ and the old
    // root is offered. Another folder under the same root leaves them equal and nothing is
    // released.
    if (previousRoot && previousRoot != nextRoot && m_releaseSafRootIfUnowned)
        co_await m_releaseSafRootIfUnowned(*previousRoot);
}

} // namespace zorvan
