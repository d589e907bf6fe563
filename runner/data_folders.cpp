/*
 * Brings per-user data from older folder layouts to where the application reads it, in two stages.
 * The first renames a whole older application folder and gives up silently when that is
 * impossible. The second moves single subfolders from the config folder to the data folder:
 * moveEntryPath decides what happens to one entry, and mergeFolder lists a folder and hands each
 * entry back to it, so the two recurse through the tree. Throughout, a name already taken at the
 * target is never replaced, and an original goes only once its successor is in place. The bool
 * results travel upwards, so a folder is removed only after everything listed in it has moved.
 */
#include "runner/data_folders.h"

#include "app/utils/app_paths.h"
#include "app/utils/logging/app_logger.h"
#include "runner/runner_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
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
    // stat follows links, so an old path that is a link to a folder passes too; the rename then
    // moves the link itself.
    if (::stat(oldPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // lstat does not follow links, so even a dangling link counts as taken. An error other than
    // ENOENT, such as a denied search, does not prove the place is free and ends the move as well.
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

namespace {

// Reads the current errno, so it has to be called before another call can overwrite it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void moveFailed(const QByteArray &from, const QString &what)
{
    appLogger(lcRunner())
            .warning(QStringLiteral("Could not move ") + QFile::decodeName(from) + QStringLiteral(": ") + what);
}

// Closes a descriptor at the end of its scope.
struct Descriptor
{
    // Minus one means nothing is open. The struct owns the number, so it must not be copied: both
    // copies would close it.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A write may take fewer bytes than offered, so the rest is offered again: of 65536 bytes with
// 40000 taken, 25536 go into the next round. On false, part of the data may already be in the
// file.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        // Interrupted by a signal before anything was written: the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // A result of zero counts as a failure too, otherwise the loop could spin without
        // progress.
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Copies the regular file `from` (described by `st`) to the free name `to`:
// into a hidden file beside it first, flushed, then renamed into place
// without replacing anything. The original is removed only after that.
bool copyFileOver(const QByteArray &from, const QByteArray &to, const struct stat &st)
{
    // For "/a/b/c.mp4" the last slash is at index 4, which gives the temporary name
    // "/a/b/.c.mp4.moving". Being in the same folder keeps the final rename within one file
    // system.
    const qsizetype slash = to.lastIndexOf('/');
    const QByteArray temporary = to.left(slash + 1) + '.' + to.mid(slash + 1) + QByteArrayLiteral(".moving");
    // A file of that name is what a move cut short left: its original is still here.
    ::unlink(temporary.constData());
    // O_NOFOLLOW makes the open fail if a link has taken the file's place since it was examined.
    Descriptor source{::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (source.fd < 0) {
        moveFailed(from, systemError());
        return false;
    }
    bool copied = false;
    {
        // Only the user can read the unfinished copy; the real permissions follow once the content
        // is complete. The inner scope closes this descriptor before the rename.
        Descriptor target{::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (target.fd < 0) {
            moveFailed(from, systemError());
            return false;
        }
        char buffer[1 << 16];
        copied = true;
        for (;;) {
            const ssize_t got = ::read(source.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means end of file. An empty source ends here in the first round and still
            // counts as copied.
            if (got == 0)
                break;
            if (got < 0 || !writeAll(target.fd, buffer, got)) {
                copied = false;
                break;
            }
        }
        // The times are set after the last write, since writing would change them again, and the
        // flush comes last so that it covers content, permissions and times.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        copied = copied && ::fchmod(target.fd, st.st_mode & 07777) == 0 && ::futimens(target.fd, times) == 0
                && ::fsync(target.fd) == 0;
    }
    // The rename also fails when something took the name during the copy; the temporary file is
    // then dropped and the original stays.
    if (!copied || ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        moveFailed(from, systemError());
        ::unlink(temporary.constData());
        return false;
    }
    // The new name is on disk before the old one goes.
    Descriptor folder{::open(to.left(slash + 1).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0 || ::fsync(folder.fd) != 0) {
        moveFailed(from, systemError());
        return false;
    }
    ::unlink(from.constData());
    return true;
}

bool copyLinkOver(const QByteArray &from, const QByteArray &to)
{
    // readlink adds no terminating zero and cuts a long text to the buffer, so a result that fills
    // the whole buffer is refused as possibly cut. The link's text is carried over, not the file
    // it points to.
    QByteArray target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(from.constData(), target.data(), size_t(target.size()));
    if (size < 0 || size >= target.size() || ::symlink(target.left(size).constData(), to.constData()) != 0) {
        moveFailed(from, systemError());
        return false;
    }
    ::unlink(from.constData());
    return true;
}

bool moveEntryPath(const QByteArray &from, const QByteArray &to, MoveMethod method);

// Moves every entry of the folder `from` into the folder `to`, then removes
// `from` when nothing stayed in it.
bool mergeFolder(const QByteArray &from, const QByteArray &to, MoveMethod method)
{
    DIR *folder = ::opendir(from.constData());
    if (!folder) {
        moveFailed(from, systemError());
        return false;
    }
    // The names are collected first because moving entries during readdir could make it skip some.
    // It also closes the folder before the recursion, so deep trees do not hold one descriptor per
    // level.
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(folder);
    bool all = true;
    // The call stands left of the && so that it runs even after a failure: when the second of
    // three entries fails, the third is still moved and the result is false.
    for (const QByteArray &name : std::as_const(names))
        all = moveEntryPath(from + '/' + name, to + '/' + name, method) && all;
    // rmdir refuses a folder with content, so an entry added since the listing is not lost.
    if (all)
        ::rmdir(from.constData());
    return all;
}

bool moveEntryPath(const QByteArray &from, const QByteArray &to, MoveMethod method)
{
    struct stat source
    {};
    // lstat describes a link itself, so links are moved as links and never followed into another
    // tree.
    if (::lstat(from.constData(), &source) != 0)
        return errno == ENOENT; // nothing to move
    struct stat target
    {};
    if (::lstat(to.constData(), &target) == 0) {
        // Only two real folders merge; a link to a folder at either place counts as a conflict.
        if (S_ISDIR(source.st_mode) && S_ISDIR(target.st_mode))
            return mergeFolder(from, to, method);
        appLogger(lcRunner())
                .warning(QStringLiteral("Not moving ") + QFile::decodeName(from) + QStringLiteral(": ")
                         + QFile::decodeName(to) + QStringLiteral(" exists"));
        return false;
    }
    if (errno != ENOENT) {
        moveFailed(from, systemError());
        return false;
    }
    if (method == MoveMethod::renameOrCopy) {
        // On one file system this moves a whole tree in a single step, without visiting its
        // entries.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        // Only EXDEV, two different file systems, leads on to copying; any other error leaves the
        // entry where it is.
        if (errno != EXDEV) {
            moveFailed(from, systemError());
            return false;
        }
    }
    // Another file system: the folders are made, the files copied, one by one.
    if (S_ISDIR(source.st_mode)) {
        // The mask drops the file type bits and keeps the permissions. If the copying below stops
        // half-way, the next run finds folders at both places and continues by merging.
        if (::mkdir(to.constData(), source.st_mode & 07777) != 0) {
            moveFailed(from, systemError());
            return false;
        }
        return mergeFolder(from, to, method);
    }
    if (S_ISREG(source.st_mode))
        return copyFileOver(from, to, source);
    if (S_ISLNK(source.st_mode))
        return copyLinkOver(from, to);
    appLogger(lcRunner())
            .warning(QStringLiteral("Not moving ") + QFile::decodeName(from)
                     + QStringLiteral(": neither a file, a link nor a folder"));
    return false;
}

} // namespace

bool moveEntry(const QString &from, const QString &to, MoveMethod method)
{
    return moveEntryPath(QFile::encodeName(from), QFile::encodeName(to), method);
}

QStringList dataFoldersOfConfigFolder()
{
    return {QStringLiteral("downloads"), QStringLiteral("artwork"), QStringLiteral("iptv")};
}

void moveDataOutOfConfigFolder(const AppPaths &paths)
{
    const QString config = QDir::cleanPath(paths.supportDir());
    const QString data = QDir::cleanPath(paths.dataRoot());
    // With one folder for both roles, each source would be its own target.
    if (config == data)
        return;
    for (const QString &name : dataFoldersOfConfigFolder()) {
        const QString from = config + QLatin1Char('/') + name;
        // exists() follows links and reports a dangling one as absent; the second test lets such a
        // link be moved too.
        if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink())
            continue;
        const QString to = data + QLatin1Char('/') + name;
        if (moveEntry(from, to))
            appLogger(lcRunner()).info(QStringLiteral("Moved ") + from + QStringLiteral(" to ") + to);
        else
            appLogger(lcRunner()).warning(QStringLiteral("Left part of ") + from + QStringLiteral(" where it was"));
    }
}

} // namespace zorvan::runner
