#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace zorvan {

// Where a transfer's bytes go: one ".part" file, opened for appending.
// Every call answers 0 or the errno of its failure. Used on the transfer
// worker's thread only.
class TransferFileSink
{
public:
    virtual ~TransferFileSink() = default;

    // Opens (creating when absent, never through a link) the file at `path`
    // and places the writing position at its end; `truncate` empties it first.
    virtual int open(const QString &path, bool truncate) = 0;
    // The file's current size.
    virtual qint64 size() const = 0;
    // Appends all of `data`.
    virtual int write(const char *data, qint64 length) = 0;
    // Empties the file.
    virtual int truncate() = 0;
    virtual int close() = 0;
};

using TransferFileSinkFactory = std::function<std::unique_ptr<TransferFileSink>()>;

// The sink on the file system (open(2) with O_NOFOLLOW, owner-only mode).
std::unique_ptr<TransferFileSink> makeFileTransferSink();

} // namespace zorvan
