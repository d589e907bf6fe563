#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace zorvan::tools {

// Reads a file block by block and hands its content on, gzip-decoded when the
// file starts with the gzip signature (every member in turn, by the engine's
// own decoder, GzipStream), so a reader sees the same bytes whether the file
// was stored plain or compressed. Memory stays at a few blocks whatever the
// file's size.
//
// Throws FileSystemError when the file cannot be read and FormatException
// for damaged or cut gzip data; an exception of `deliver` passes unchanged.
class FileContent
{
public:
    static constexpr qsizetype kBlockBytes = 65536;

    using Deliver = std::function<void(QByteArrayView chunk)>;

    // Every piece handed to `deliver` holds at most `pieceBytes` bytes
    // (at least 1), so a reader can be fed the file split at every byte.
    static void read(const QString &path, qsizetype pieceBytes, const Deliver &deliver);
};

} // namespace zorvan::tools
