#pragma once

#include "app/database/tables.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

class AppDatabase;

// The queue entry of the key as it stands, whatever its record's status.
QCoro::Task<std::optional<db::DownloadQueueItem>> readDownloadQueueEntry(AppDatabase &database, QString globalKey);

} // namespace zorvan
