#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The background transfers: their queue, requests, files and task records.
Q_DECLARE_LOGGING_CATEGORY(lcTransfers)

} // namespace zorvan
