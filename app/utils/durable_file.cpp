/*
 * Writes bytes under a temporary name and then publishes them at the real path in one step. The
 * constructor opens the temporary file, write() appends to it, and either commit seals it, puts it
 * in place and flushes the folder. m_fd tracks the open descriptor and m_open the temporary name
 * still to be removed; discard() releases whichever is left, so the destructor can call it after
 * any outcome.
 */
#include "app/utils/durable_file.h"

#include "app/utils/errors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zorvan {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

int openFresh(const QString &path)
{
    // O_EXCL with O_NOFOLLOW: a file or link already at the name is never written through.
    return ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// A rename or link changes the folder, not the file, so flushing the file alone would not make the
// new name survive a crash.
void syncFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError(errno, QStringLiteral("Cannot open the folder ") + folder);
    const int rc = ::fsync(fd);
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0 && error != EINVAL) // some file systems cannot sync a folder
        throw FileSystemError(error, QStringLiteral("Cannot flush the folder ") + folder);
}

} // namespace

DurableFileWriter::DurableFileWriter(const QString &path, const QString &temporaryPath)
    : m_path(QFileInfo(path).absoluteFilePath())
{
    if (!temporaryPath.isEmpty()) {
        m_temporaryPath = temporaryPath;
        if (::unlink(native(m_temporaryPath).constData()) != 0 && errno != ENOENT)
            throw FileSystemError(errno, QStringLiteral("Cannot remove ") + m_temporaryPath);
        m_fd = openFresh(m_temporaryPath);
    } else {
        // A name taken (another writer of the same file, a leftover, a planted
        // link) makes the next one be tried.
        const QString stem = m_path + QStringLiteral(".tmp-") + QString::number(qint64(::getpid())) + u'-';
        // Only a taken name is worth another attempt; other errors would recur. After names 0 to 7
        // are all taken, the check below throws.
        for (int attempt = 0; attempt < 8 && m_fd < 0; ++attempt) {
            m_temporaryPath = stem + QString::number(attempt);
            m_fd = openFresh(m_temporaryPath);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (m_fd < 0)
        throw FileSystemError(errno, QStringLiteral("Cannot create ") + m_temporaryPath);
    m_open = true;
}

DurableFileWriter::~DurableFileWriter()
{
    discard();
}

void DurableFileWriter::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        throw FileSystemError(QStringLiteral("Cannot write ") + m_temporaryPath + QStringLiteral(": it is closed"));
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    // write() may accept fewer bytes than asked: of 10 it may take 6, and the next round sends the
    // other 4. An interrupted call is repeated from the same position.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            // Closes the descriptor as well, so a later write or commit on this writer throws
            // instead of publishing a partial file.
            discard();
            throw FileSystemError(error, QStringLiteral("Cannot write ") + m_temporaryPath);
        }
        data += n;
        left -= n;
    }
}

void DurableFileWriter::seal()
{
    if (m_fd < 0)
        throw FileSystemError(QStringLiteral("Cannot commit ") + m_temporaryPath + QStringLiteral(": it is closed"));
    // Must come before the rename or link, or a crash could leave the final name on data that
    // never reached the device.
    if (::fsync(m_fd) != 0) {
        const int error = errno;
        discard();
        throw FileSystemError(error, QStringLiteral("Cannot flush ") + m_temporaryPath);
    }
    // m_fd is cleared even if close() fails, so discard() does not close the number again; another
    // thread may have been given it by then.
    const int rc = ::close(std::exchange(m_fd, -1));
    if (rc != 0) {
        const int error = errno;
        discard();
        throw FileSystemError(error, QStringLiteral("Cannot close ") + m_temporaryPath);
    }
}

void DurableFileWriter::commit()
{
    seal();
    // rename() replaces the path in one step: a crash leaves the old file or the new one.
    if (::rename(native(m_temporaryPath).constData(), native(m_path).constData()) != 0) {
        const int error = errno;
        discard();
        throw FileSystemError(error,
                              QStringLiteral("Cannot move ") + m_temporaryPath + QStringLiteral(" to ") + m_path);
    }
    // The temporary name is gone after the rename, so discard() must not unlink it.
    m_open = false;
    // The path already holds the new content here; a throw concerns only the folder flush.
    syncFolderOf(m_path);
}

bool DurableFileWriter::commitIfAbsent()
{
    seal();
    // link() never replaces: a file another process made first is kept.
    const int linked = ::link(native(m_temporaryPath).constData(), native(m_path).constData());
    const int error = errno;
    // The link is a second name for the same file, so the temporary one goes whether or not
    // linking worked.
    discard();
    if (linked != 0 && error != EEXIST)
        throw FileSystemError(error, QStringLiteral("Cannot create ") + m_path);
    syncFolderOf(m_path);
    return linked == 0;
}

void DurableFileWriter::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    // Clearing the flag makes repeated calls harmless and spares a name this writer does not own.
    if (std::exchange(m_open, false))
        ::unlink(native(m_temporaryPath).constData());
}

} // namespace zorvan
