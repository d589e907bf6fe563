#pragma once

#include "app/database/app_database.h"
#include "app/services/profiles/profile_activation.h"

namespace zorvan {

// The download engine's reads of the application database that the identity
// layer needs.
class DownloadDatabaseOperations final : public DownloadOwnership
{
public:
    explicit DownloadDatabaseOperations(AppDatabaseAccess database) : m_database(std::move(database)) {}

    // The global keys of the downloads `profileId` owns; none for an empty id.
    QCoro::Task<std::set<QString>> getDownloadOwnerKeysForProfile(const QString &profileId) override;

private:
    AppDatabaseAccess m_database;
};

} // namespace zorvan
