/*
 * Answers every document-tree request without touching storage: lookups come back empty, existence
 * checks and deletions report false, and releasing a grant reports success because there is none
 * to give up.
 */
#include "app/downloads/services/saf_storage_service.h"

namespace zorvan {

std::optional<QString> SafStorageService::resolvePersistedPermissionUri(const QString &) const
{
    return std::nullopt;
}

bool SafStorageService::releasePersistedPermission(const QString &) const
{
    return true;
}

std::optional<SafDocument> SafStorageService::getChild(const QString &, const QStringList &) const
{
    return std::nullopt;
}

bool SafStorageService::deleteDocument(const QString &) const
{
    return false;
}

bool SafStorageService::exists(const QString &) const
{
    return false;
}

} // namespace zorvan
