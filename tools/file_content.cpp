#include "tools/file_content.h"

#include "app/utils/errors.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace zorvan::tools {

namespace {

void deliverInPieces(QByteArrayView bytes, qsizetype pieceBytes, const FileContent::Deliver &deliver)
{
    for (qsizetype at = 0; at < bytes.size(); at += pieceBytes)
        deliver(bytes.sliced(at, std::min(pieceBytes, bytes.size() - at)));
}

struct InflateEnd
{
    void operator()(z_stream *stream) const
    {
        inflateEnd(stream);
        delete stream;
    }
};

[[noreturn]] void damaged(const QString &path)
{
    throw FormatException(QStringLiteral("The gzip data is damaged or cut short"), path);
}

} // namespace

void FileContent::read(const QString &path, qsizetype pieceBytes, const Deliver &deliver)
{
    pieceBytes = std::max<qsizetype>(pieceBytes, 1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open ") + path + QStringLiteral(": ") + file.errorString());
    const auto readBlock = [&file, &path](QByteArray &block) {
        block.resize(kBlockBytes);
        const qint64 got = file.read(block.data(), kBlockBytes);
        if (got < 0)
            throw FileSystemError(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
        block.resize(got);
    };

    QByteArray in;
    readBlock(in);
    const bool gzip =
            in.size() >= 2 && static_cast<unsigned char>(in[0]) == 0x1F && static_cast<unsigned char>(in[1]) == 0x8B;
    if (!gzip) {
        while (!in.isEmpty()) {
            deliverInPieces(in, pieceBytes, deliver);
            readBlock(in);
        }
        return;
    }

    std::unique_ptr<z_stream, InflateEnd> stream(new z_stream{});
    if (inflateInit2(stream.get(), 15 + 16) != Z_OK) // a gzip header and trailer around the deflate data
        throw FormatException(QStringLiteral("Cannot start the gzip decoder"), path);
    QByteArray out(kBlockBytes, Qt::Uninitialized);
    bool memberEnded = false;
    while (!in.isEmpty()) {
        stream->next_in = reinterpret_cast<Bytef *>(in.data());
        stream->avail_in = uInt(in.size());
        while (stream->avail_in > 0) {
            if (memberEnded) {
                // Another member follows the one that ended.
                if (inflateReset(stream.get()) != Z_OK)
                    damaged(path);
                memberEnded = false;
            }
            stream->next_out = reinterpret_cast<Bytef *>(out.data());
            stream->avail_out = uInt(out.size());
            const int status = inflate(stream.get(), Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                damaged(path);
            const qsizetype produced = out.size() - qsizetype(stream->avail_out);
            deliverInPieces(QByteArrayView(out).first(produced), pieceBytes, deliver);
            if (status == Z_STREAM_END)
                memberEnded = true;
            else if (status == Z_BUF_ERROR && produced == 0)
                damaged(path); // no progress with input left
        }
        readBlock(in);
    }
    if (!memberEnded)
        damaged(path); // the file ends inside a member
}

} // namespace zorvan::tools
