/*
 * Compresses a whole buffer in memory with a single zlib deflate call and throws
 * std::runtime_error when zlib refuses.
 */
#include "tests/support/gzip_bytes.h"

#include <zlib.h>

#include <stdexcept>

namespace zorvan::test {

QByteArray gzipBytes(QByteArrayView plain, int level)
{
    z_stream stream{};
    // Window bits of 15 ask for the largest window; the added 16 selects the gzip wrapper instead
    // of zlib's.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzipBytes: deflateInit2 failed");
    // deflateBound is the worst case for this stream, so one Z_FINISH call can complete.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const qsizetype written = out.size() - qsizetype(stream.avail_out);
    // Freed before the status check, so the throw below leaves no zlib state behind.
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("gzipBytes: deflate did not finish");
    out.resize(written);
    return out;
}

} // namespace zorvan::test
