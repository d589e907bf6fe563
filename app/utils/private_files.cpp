/*
 * Narrows files and folders to owner-only modes. Where a mode is checked and changed, both steps
 * use one open descriptor, so the object examined is the one altered even if the path is swapped
 * meanwhile. Two of the functions report failure by returning false; the strictest one, which also
 * demands ownership, throws.
 */
#include "app/utils/private_files.h"

#include "app/utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

bool restrictToOwner(const QString &path)
{
    // O_NONBLOCK: a FIFO planted at the path must not hang the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {};
    bool ok = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    // Masking with 0700 keeps the owner's own bits: 0644 becomes 0600 and 0755 becomes 0700. A
    // mode without group or other bits needs no change.
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, st.st_mode & 0700) == 0;
    ::close(fd);
    return ok;
}

bool ensurePrivateFolder(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    // EEXIST passes here for a file or link too; the isDir() at the end, which follows links,
    // settles those.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    restrictToOwner(path);
    return QFileInfo(path).isDir();
}

void ensureOwnPrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {};
    // lstat and unlink act on a link itself, so its target stays untouched.
    if (::lstat(name.constData(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(name.constData()) != 0)
        throw FileSystemError(errno, QStringLiteral("Cannot remove what stands at ") + path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        throw FileSystemError(errno, QStringLiteral("Cannot create ") + path);
    // Checked on the folder opened, never through a link.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError(errno, QStringLiteral("Cannot open ") + path);
    const bool own = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    // The mode is only changed once ownership is confirmed.
    const bool restricted = own && ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!own)
        throw FileSystemError(QStringLiteral("The folder ") + path + QStringLiteral(" belongs to another user"));
    if (!restricted)
        throw FileSystemError(QStringLiteral("Cannot make ") + path + QStringLiteral(" private"));
}

} // namespace zorvan
