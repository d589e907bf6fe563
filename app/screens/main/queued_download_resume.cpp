/*
 * Starts the queued downloads at most once per object, from whichever caller first brings an
 * online client while the screen is mounted. The actual resume runs as a detached coroutine that
 * waits for the downloads to be ready.
 */
#include "app/screens/main/queued_download_resume.h"

#include "app/screens/main/main_screen_environment.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

QueuedDownloadResume::QueuedDownloadResume(MainScreenEnvironment &env, std::function<bool()> mounted)
    : m_env(env), m_mounted(std::move(mounted))
{}

void QueuedDownloadResume::resumeOrWatch()
{
    resumeOnce(m_env.firstOnlineClient());
    if (!m_resumed)
        m_watching = true;
}

void QueuedDownloadResume::onServerStatusChanged()
{
    if (m_watching)
        resumeOnce(m_env.firstOnlineClient());
}

void QueuedDownloadResume::resumeOnce(std::shared_ptr<MediaServerClient> client)
{
    // Without a client nothing is marked, so a later status change can try again.
    if (m_resumed || !m_mounted() || !client)
        return;
    // Set before the wait begins, so a second call during it starts nothing; it stays set even if
    // the downloads never get ready.
    m_resumed = true;
    m_watching = false;
    runDetached(resumeWhenReady(std::move(client)), QStringLiteral("Resuming queued downloads failed"));
}

void QueuedDownloadResume::stop()
{
    m_watching = false;
}

QCoro::Task<void> QueuedDownloadResume::resumeWhenReady(std::shared_ptr<MediaServerClient> client)
{
    const LifeGuard::Token life = m_life.token();
    MainScreenEnvironment *env = &m_env;
    const bool ready = co_await env->awaitDownloadsReady();
    // The object may be gone after the wait: the token is checked first because m_mounted is a
    // member.
    if (ready && life.alive() && m_mounted())
        env->resumeQueuedDownloads(std::move(client));
}

} // namespace zorvan
