/*
 * Reads a file block by block and tells from the first block whether it is gzip. Raw blocks or
 * decoded output then take the same way to the caller, cut to its piece size.
 */
#include "tools/file_content.h"

#include "app/iptv/store/download/gzip_stream.h"
#include "app/utils/errors.h"

#include <QFile>

#include <algorithm>

namespace zorvan::tools {

namespace {

void deliverInPieces(QByteArrayView bytes, qsizetype pieceBytes, const FileContent::Deliver &deliver)
{
    // With 10 bytes and pieces of 4, the offsets are 0, 4 and 8, and the last piece holds min(4,
    // 2) = 2 bytes.
    for (qsizetype at = 0; at < bytes.size(); at += pieceBytes)
        deliver(bytes.sliced(at, std::min(pieceBytes, bytes.size() - at)));
}

} // namespace

void FileContent::read(const QString &path, qsizetype pieceBytes, const Deliver &deliver)
{
    // With a size of 0 the loop in deliverInPieces would never advance.
    pieceBytes = std::max<qsizetype>(pieceBytes, 1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open ") + path + QStringLiteral(": ") + file.errorString());
    const auto nextBlock = [&file, &path] {
        QByteArray block = file.read(kBlockBytes);
        if (file.error() != QFileDevice::NoError)
            throw FileSystemError(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
        return block;
    };

    // This block is tested and then delivered as content, so both loops start with it and read the
    // next one afterwards.
    QByteArray block = nextBlock();
    const bool gzip = block.size() >= 2 && static_cast<unsigned char>(block[0]) == 0x1F
            && static_cast<unsigned char>(block[1]) == 0x8B;
    if (!gzip) {
        for (; !block.isEmpty(); block = nextBlock())
            deliverInPieces(block, pieceBytes, deliver);
        return;
    }

    // The engine's own decoder, as the downloader reads a guide with it.
    GzipStream decoder;
    for (; !block.isEmpty(); block = nextBlock()) {
        decoder.push(block);
        for (QByteArray out = decoder.pull(kBlockBytes); !out.isEmpty(); out = decoder.pull(kBlockBytes))
            deliverInPieces(out, pieceBytes, deliver);
    }
    decoder.finish();
}

} // namespace zorvan::tools
