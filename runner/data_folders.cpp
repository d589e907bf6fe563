#include "runner/data_folders.h"

#include "app/utils/app_paths.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan::runner {

void moveOlderDataFolder(const QString &knownFolder)
{
    if (knownFolder.isEmpty())
        return;
    const QByteArray oldPath = QFile::encodeName(knownFolder + QStringLiteral("/com.vexo212/Zorvan"));
    const QByteArray oldParent = QFile::encodeName(knownFolder + QStringLiteral("/com.vexo212"));
    // Exactly the folder the application reads in this known folder.
    const QByteArray newPath = QFile::encodeName(AppPaths::folderIn(knownFolder));

    struct stat st
    {};
    if (::stat(oldPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if (::lstat(newPath.constData(), &st) == 0 || errno != ENOENT)
        return; // something (anything) is already there
    // A plain move: never replaces a target that appeared meanwhile and never
    // copies across file systems.
    if (::renameat2(AT_FDCWD, oldPath.constData(), AT_FDCWD, newPath.constData(), RENAME_NOREPLACE) != 0)
        return;
    ::rmdir(oldParent.constData()); // succeeds only when it is empty now
}

QStringList knownDataFolders()
{
    QStringList out;
    for (auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty())
            out << folder;
    }
    return out;
}

void moveOlderDataFolders()
{
    for (const QString &folder : knownDataFolders())
        moveOlderDataFolder(folder);
}

} // namespace zorvan::runner
