#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {

// How the one exit road ends the process and how long it waits.
struct AppExitOptions
{
    // How long the graceful teardown (the window close) may take.
    qint64 gracefulCloseMs = 5000;
    // After a teardown that did not finish in time: how long the database
    // close (queued jobs, WAL checkpoint) may take.
    qint64 databaseCloseMs = 2000;
    // How long the last reports of what is playing may take before the teardown.
    qint64 flushMs = 2000;
    // Ends the event loop with the code; QCoreApplication::exit in a later
    // turn when unset.
    std::function<void(int)> quit;
};

// The one road out of the application: the window's close, the second Back
// of the main screen, Quit, and Back in the required profile picker all ask
// it. The first request runs the teardown once (the root state's
// shutdownForExit), at most 5 s; when that does not finish, it logs
// "Graceful window close failed; exiting immediately" and awaits the
// database's close for at most 2 s more. Then the process ends with 0. Later
// requests wait for the same end. UI thread only.
class AppExitService
{
public:
    explicit AppExitService(AppExitOptions options = {});
    virtual ~AppExitService() { m_life.end(); }
    AppExitService(const AppExitService &) = delete;
    AppExitService &operator=(const AppExitService &) = delete;

    // The teardown the first exit request runs (none: nothing to tear down).
    void setTeardown(std::function<QCoro::Task<void>()> teardown) { m_teardown = std::move(teardown); }
    // Closes the database; run when the teardown did not finish in time.
    void setDatabaseClose(std::function<QCoro::Task<void>()> close) { m_databaseClose = std::move(close); }

    // A last report the exit waits for (at most flushMs, all together) before
    // the teardown: the stopped report of a playback, say. Registered for as
    // long as the returned handle lives.
    using ExitFlush = std::function<QCoro::Task<void>()>;
    [[nodiscard]] std::shared_ptr<void> addExitFlush(ExitFlush flush);

    // Answers whether a cancelable exit may go ahead (false vetoes it).
    void setExitVeto(std::function<QCoro::Task<bool>()> mayExit) { m_mayExit = std::move(mayExit); }

    // Ends the application (see the class); whether the exit was accepted
    // (false only where the platform never lets an application end itself,
    // the Apple TV). Every request completes when the exit ran.
    virtual QCoro::Task<bool> requestExit();
    // The same as a cancelable request: the exit veto, when set, is asked
    // first, and a veto answers false without exiting.
    QCoro::Task<bool> requestGracefulExit();
    bool isExiting() const { return m_done.has_value(); }

private:
    QCoro::Task<void> runExit();

    AppExitOptions m_options;
    std::function<QCoro::Task<void>()> m_teardown;
    std::function<QCoro::Task<void>()> m_databaseClose;
    std::function<QCoro::Task<bool>()> m_mayExit;
    std::map<int, ExitFlush> m_flushes;
    int m_nextFlushId = 0;
    LifeGuard m_life;
    std::optional<SharedFuture<void>> m_done;
};

} // namespace zorvan
