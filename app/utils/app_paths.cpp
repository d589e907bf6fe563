#include "app/utils/app_paths.h"

#include "app/utils/private_files.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace zorvan {

namespace {
QMutex g_lock;
QString g_override;

// The application's folders are its owner's alone: watch history, caches and
// keys live below them.
QString ensured(const QString &path)
{
    ensurePrivateFolder(path);
    return path;
}
} // namespace

QString AppPaths::dataRoot()
{
    QMutexLocker lock(&g_lock);
    if (!g_override.isEmpty())
        return ensured(g_override);
    return ensured(folderIn(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
}

QString AppPaths::supportDir()
{
    if (hasOverride())
        return ensured(dataRoot() + QStringLiteral("/support"));
    return ensured(folderIn(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
}

QString AppPaths::cacheDir()
{
    if (hasOverride())
        return ensured(dataRoot() + QStringLiteral("/cache"));
    return ensured(folderIn(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
}

QString AppPaths::tempDir()
{
    if (hasOverride())
        return ensured(dataRoot() + QStringLiteral("/tmp"));
    return ensured(QDir::tempPath() + QStringLiteral("/zorvan"));
}

QString AppPaths::runtimeDir()
{
    if (hasOverride())
        return ensured(dataRoot() + QStringLiteral("/run"));
    return ensured(folderIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
}

QString AppPaths::folderIn(const QString &knownFolder) { return knownFolder + QStringLiteral("/zorvan"); }

void AppPaths::setDataRootOverride(const QString &path)
{
    QMutexLocker lock(&g_lock);
    g_override = path;
}

bool AppPaths::hasOverride()
{
    QMutexLocker lock(&g_lock);
    return !g_override.isEmpty();
}

} // namespace zorvan
