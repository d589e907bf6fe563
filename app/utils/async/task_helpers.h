#pragma once

#include "app/utils/async/next_turn.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace zorvan {

// Waits for every task (started already, as tasks start eagerly), then
// rethrows the first failure; later failures are logged at debug level.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks);

// Lets `task` run on without anyone awaiting it; a failure is logged at
// `level` with `failureMessage` and the error instead of being lost.
void runDetached(QCoro::Task<void> task, const QString &failureMessage, LogLevel level = LogLevel::warning);

} // namespace zorvan
