/*
 * Writes a transfer's bytes through one POSIX descriptor and keeps the file's size beside it, so
 * asking for the size needs no system call. A sink can be reused, as opening closes whatever was
 * open before.
 */
#include "app/downloads/services/transfer/transfer_file_sink.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

namespace {

class PosixTransferFileSink final : public TransferFileSink
{
public:
    ~PosixTransferFileSink() override { close(); }

    int open(const QString &path, bool truncate) override
    {
        close();
        const QByteArray native = QFile::encodeName(path);
        // O_APPEND puts each write at the file's end, so neither resuming nor emptying needs a
        // seek.
        int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
        if (truncate)
            flags |= O_TRUNC;
        m_fd = ::open(native.constData(), flags, 0600);
        if (m_fd < 0)
            return errno;
        struct stat info
        {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            // Read before close(), which may change errno.
            const int failure = errno ? errno : EINVAL;
            close();
            return failure;
        }
        m_size = info.st_size;
        return 0;
    }

    qint64 size() const override { return m_size; }

    int write(const char *data, qint64 length) override
    {
        while (length > 0) {
            // A write may take only part: of 100 bytes with 60 written, the next round offers the
            // last 40.
            const ssize_t written = ::write(m_fd, data, size_t(length));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            // Treated as an error, since a zero would otherwise keep the loop turning.
            if (written == 0)
                return EIO;
            data += written;
            length -= written;
            m_size += written;
        }
        return 0;
    }

    int truncate() override
    {
        if (::ftruncate(m_fd, 0) != 0)
            return errno;
        m_size = 0;
        return 0;
    }

    int close() override
    {
        if (m_fd < 0)
            return 0;
        const int rc = ::close(m_fd);
        // Forgotten even when closing failed, so the descriptor is not closed twice.
        m_fd = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

} // namespace

std::unique_ptr<TransferFileSink> makeFileTransferSink()
{
    return std::make_unique<PosixTransferFileSink>();
}

} // namespace zorvan
