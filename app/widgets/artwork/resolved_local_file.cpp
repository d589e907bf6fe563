/*
 * Answers whether an artwork path is on disk from remembered results first, and starts a probe
 * only when neither they nor a running probe cover the path. update() decides whether the earlier
 * answer still stands, resolve() looks it up or launches check(), and complete() stores the
 * result. A result for a path that is no longer current is remembered but not shown.
 */
#include "app/widgets/artwork/resolved_local_file.h"

#include "app/utils/async/pool_run.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QFileInfo>

namespace zorvan {

QCoro::Task<bool> defaultLocalFileExists(QString path)
{
    auto probe = [path] { return QFileInfo(path).isFile(); };
    const bool exists = co_await runInPool(probe);
    co_return exists;
}

void ResolvedLocalFile::update(const QString &path, bool rememberMissingFiles, FileExists fileExists)
{
    if (m_started && fileExists != m_fileExists) {
        m_resolved.clear();
        m_missing.clear();
        m_inFlight.clear();
    } else if (m_rememberMissing && !rememberMissingFiles) {
        m_missing.clear();
    }
    // A missing answer is not kept: the same path given again goes back to resolve(), which probes
    // anew unless misses are remembered.
    const bool keep =
            m_started && path == m_path && fileExists == m_fileExists && m_resolution != LocalFileResolution::missing;
    m_started = true;
    m_path = path;
    m_rememberMissing = rememberMissingFiles;
    m_fileExists = fileExists;
    if (!keep)
        resolve();
}

void ResolvedLocalFile::resolve()
{
    if (const auto found = m_resolved.constFind(m_path); found != m_resolved.cend()) {
        m_file = *found;
        m_resolution = LocalFileResolution::present;
        return;
    }
    m_file.clear();
    if (m_rememberMissing && m_missing.contains(m_path)) {
        m_resolution = LocalFileResolution::missing;
        return;
    }
    m_resolution = LocalFileResolution::pending;
    if (m_inFlight.contains(m_path))
        return;
    // Marked before the check starts, because a test that finishes at once removes the mark inside
    // runDetached().
    m_inFlight.insert(m_path);
    m_resolving = true;
    runDetached(check(m_path), QStringLiteral("Local artwork check failed"));
    m_resolving = false;
}

QCoro::Task<void> ResolvedLocalFile::check(QString path)
{
    // Taken before the first suspension; afterwards the object may be gone, so members are touched
    // only while the token is alive.
    const LifeGuard::Token life = m_life.token();
    bool exists = false;
    // A test that throws counts as missing, since exists stays false.
    try {
        exists = co_await m_fileExists(path);
    } catch (...) {
        appLogger(lcArtwork()).debug(QStringLiteral("Local artwork check failed"), errorText(std::current_exception()));
    }
    if (life.alive())
        complete(path, exists);
}

void ResolvedLocalFile::complete(const QString &path, bool exists)
{
    m_inFlight.remove(path);
    if (exists) {
        m_resolved.insert(path, path);
        m_missing.remove(path);
    } else if (m_rememberMissing) {
        m_missing.insert(path);
    }
    if (path != m_path)
        return;
    m_file = exists ? path : QString();
    m_resolution = exists ? LocalFileResolution::present : LocalFileResolution::missing;
    // A test that answered at once has settled the resolution its caller reads.
    if (m_changed && !m_resolving)
        m_changed();
}

} // namespace zorvan
