#pragma once

#include "app/services/profile_activation.h"

namespace zorvan {

class AppDatabase;

// The download engine's reads of the application database that the identity
// layer needs.
class DownloadDatabaseOperations final : public DownloadOwnership
{
public:
    explicit DownloadDatabaseOperations(AppDatabase &database) : m_database(database) {}

    // The global keys of the downloads `profileId` owns; none for an empty id.
    QCoro::Task<std::set<QString>> getDownloadOwnerKeysForProfile(const QString &profileId) override;

private:
    AppDatabase &m_database;
};

} // namespace zorvan
