/*
 * Puts the exit off to a later turn, so the caller gets its answer first.
 */
#include "app/services/app_exit_service.h"

#include "app/utils/next_turn.h"

#include <QCoreApplication>

namespace zorvan {

QCoro::Task<bool> AppExitService::requestExit()
{
    runInNextTurn([] { QCoreApplication::exit(0); });
    co_return true;
}

} // namespace zorvan
