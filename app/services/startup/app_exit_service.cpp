/*
 * Ends the application in a fixed order: the registered flushes, then the teardown, then the
 * database close if the teardown did not complete, and last the quit callback.
 * requestGracefulExit() may be vetoed and otherwise leads into requestExit(), which starts
 * runExit() once and lets later requests wait on the shared m_done. A failure or timeout in one of
 * the awaited steps is logged and the next step follows.
 */
#include "app/services/startup/app_exit_service.h"

#include "app/services/startup/shell_log.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"

#include <QCoreApplication>

namespace zorvan {

namespace {

void quitInNextTurn(int code)
{
    runInNextTurn([code] { QCoreApplication::exit(code); });
}

} // namespace

AppExitService::AppExitService(AppExitOptions options) : m_options(std::move(options))
{
    if (!m_options.quit)
        m_options.quit = quitInNextTurn;
}

QCoro::Task<bool> AppExitService::requestExit()
{
    if (PlatformDetector::isAppleTV())
        co_return false;
    if (!m_done) {
        Promise<void> done;
        m_done = done.future();
        // The flag is set before the first await: a second request waits below.
        co_await runExit();
        done.setValue();
    } else {
        const SharedFuture<void> done = *m_done;
        co_await done;
    }
    co_return true;
}

QCoro::Task<bool> AppExitService::requestGracefulExit()
{
    if (PlatformDetector::isAppleTV())
        co_return false;
    if (m_mayExit && !m_done) {
        // The local copy keeps the callable alive across the await, even if setExitVeto() replaces
        // m_mayExit meanwhile.
        const std::function<QCoro::Task<bool>()> mayExit = m_mayExit;
        const bool allowed = co_await mayExit();
        if (!allowed)
            co_return false;
    }
    const bool exited = co_await requestExit();
    co_return exited;
}

std::shared_ptr<void> AppExitService::addExitFlush(ExitFlush flush)
{
    const int id = ++m_nextFlushId;
    m_flushes.emplace(id, std::move(flush));
    const LifeGuard::Token life = m_life.token();
    // A shared_ptr runs its deleter even for a null pointer, so the handle tests as null yet
    // unregisters the flush when its last copy goes. The token turns that into a no-op once the
    // service is destroyed.
    return std::shared_ptr<void>(nullptr, [this, id, life](void *) {
        if (life.alive())
            m_flushes.erase(id);
    });
}

QCoro::Task<void> AppExitService::runExit()
{
    if (!m_flushes.empty()) {
        std::vector<QCoro::Task<void>> flushes;
        for (const auto &[id, flush] : m_flushes)
            flushes.push_back(flush());
        try {
            co_await namedTimeout(awaitAll(std::move(flushes)), m_options.flushMs, QStringLiteral("Exit flush"));
        } catch (...) {
            appLogger(lcShell()).warning(QStringLiteral("Playback reports did not finish before exit"),
                                         errorText(std::current_exception()));
        }
    }
    bool closed = false;
    if (m_teardown) {
        try {
            co_await namedTimeout(m_teardown(), m_options.gracefulCloseMs, QStringLiteral("Exit teardown"));
            closed = true;
        } catch (...) {
            appLogger(lcShell()).warning(QStringLiteral("Graceful window close failed; exiting immediately"),
                                         errorText(std::current_exception()));
        }
    }
    // Also reached when no teardown is set, since closed is then still false. With the default
    // limits, a run in which each step times out waits 2000 + 5000 + 2000 = 9000 ms before
    // quitting.
    if (!closed && m_databaseClose) {
        try {
            co_await namedTimeout(m_databaseClose(), m_options.databaseCloseMs, QStringLiteral("Database close"));
        } catch (...) {
            appLogger(lcShell()).warning(QStringLiteral("Database did not close before exit"),
                                         errorText(std::current_exception()));
        }
    }
    m_options.quit(0);
}

} // namespace zorvan
