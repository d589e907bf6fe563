#pragma once

#include "app/utils/async/life_guard.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace zorvan {

class MainScreenEnvironment;
class MediaServerClient;

// The downloads queued in an earlier run resume once per main screen, against
// the first online server: at once when one is online at the start, else on
// the first server status change that brings one (while watching), or when
// the online services are primed. The resume waits for the downloads to be
// ready and is dropped when the screen went meanwhile. UI thread only.
class QueuedDownloadResume
{
public:
    QueuedDownloadResume(MainScreenEnvironment &env, std::function<bool()> mounted);

    bool resumed() const { return m_resumed; }
    // The start: resumes now with the first online server, or watches the
    // server status for one.
    void resumeOrWatch();
    // A server's status changed: resumes when watching and one is online.
    void onServerStatusChanged();
    // Resumes with `client` unless a resume already ran.
    void resumeOnce(std::shared_ptr<MediaServerClient> client);
    // The screen went: no more watching (a waiting resume is dropped once
    // it finds the screen unmounted).
    void stop();

private:
    QCoro::Task<void> resumeWhenReady(std::shared_ptr<MediaServerClient> client);

    MainScreenEnvironment &m_env;
    std::function<bool()> m_mounted;
    LifeGuard m_life;
    bool m_watching = false;
    bool m_resumed = false;
};

} // namespace zorvan
