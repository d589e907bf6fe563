#include "app/utils/app_paths.h"

#include "app/utils/private_files.h"

#include <QDir>
#include <QStandardPaths>

namespace zorvan {

namespace {
// The application's folders are its owner's alone: watch history, caches and
// keys live below them.
QString ensured(const QString &path)
{
    ensurePrivateFolder(path);
    return path;
}

QString platformFolder(QStandardPaths::StandardLocation location)
{
    return AppPaths::folderIn(QStandardPaths::writableLocation(location));
}
} // namespace

AppPaths AppPaths::standard()
{
    return AppPaths();
}

AppPaths::AppPaths(QString dataRoot) : m_root(std::move(dataRoot)) {}

QString AppPaths::dataRoot() const
{
    return ensured(m_root.isEmpty() ? platformFolder(QStandardPaths::GenericDataLocation) : m_root);
}

QString AppPaths::supportDir() const
{
    return ensured(m_root.isEmpty() ? platformFolder(QStandardPaths::GenericConfigLocation)
                                    : m_root + QStringLiteral("/support"));
}

QString AppPaths::cacheDir() const
{
    return ensured(m_root.isEmpty() ? platformFolder(QStandardPaths::GenericCacheLocation)
                                    : m_root + QStringLiteral("/cache"));
}

QString AppPaths::tempDir() const
{
    // Below the cache folder, never in the shared temporary folder, where
    // another account could have made the folder first.
    const QString path = cacheDir() + QStringLiteral("/tmp");
    ensureOwnPrivateFolder(path);
    return path;
}

QString AppPaths::logDir() const
{
    if (!m_root.isEmpty())
        return ensured(m_root + QStringLiteral("/state/log"));
    // Qt 6.4 has no state location; a relative XDG_STATE_HOME is to be ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return ensured(ensured(folderIn(state)) + QStringLiteral("/log"));
}

QString AppPaths::runtimeDir() const
{
    return ensured(m_root.isEmpty() ? platformFolder(QStandardPaths::RuntimeLocation)
                                    : m_root + QStringLiteral("/run"));
}

QString AppPaths::folderIn(const QString &knownFolder)
{
    return knownFolder + QStringLiteral("/zorvan");
}

QString AppPaths::documentsDir() const
{
    if (m_root.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return m_root + QStringLiteral("/documents");
}

} // namespace zorvan
