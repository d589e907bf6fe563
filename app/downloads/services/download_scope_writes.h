#pragma once

#include "app/database/sqlite_connection.h"

#include <QString>

#include <optional>

// DownloadDatabaseOperations' writes of a download's client scope on a
// connection the caller holds, so that they join one of its transactions.
namespace zorvan {

// updateDownloadOwnerScope: backend and client_scope_id of the (profile, key) row, none as NULL.
int writeDownloadOwnerScope(db::Connection &c, const std::optional<QString> &backend,
                            const std::optional<QString> &clientScopeId, const QString &globalKey,
                            const QString &profileId);
// updateDownloadedMediaClientScope.
int writeDownloadedMediaClientScope(db::Connection &c, const QString &globalKey,
                                    const std::optional<QString> &clientScopeId);

} // namespace zorvan
