/*
 * Turns pieces of gzip data into decoded chunks by driving zlib's inflate. The caller alternates:
 * pull until the result is empty, push the next piece, and after the last one call finish. A
 * single zlib stream keeps its state between the calls, and two flags mark the gap between members
 * and an ignored rest.
 */
#include "app/iptv/store/download/gzip_stream.h"

#include "engine/error.h"

#include <zlib.h>

#include <new>

namespace zorvan {

struct GzipStream::Private
{
    z_stream zs{};
    QByteArray input; // zs.next_in points into it
    qint64 pushed = 0;
    bool betweenMembers = false; // a member ended; the next may start
    bool trailing = false; // the rest is not gzip data and is ignored
};

namespace {

[[noreturn]] void throwGzipFault(int code)
{
    if (code == Z_MEM_ERROR)
        throw std::bad_alloc();
    throw FormatException(QStringLiteral("The gzip data is damaged"));
}

} // namespace

GzipStream::GzipStream() : d(std::make_unique<Private>())
{
    // 15 window bits plus 16: gzip wrapper only.
    const int code = inflateInit2(&d->zs, 15 + 16);
    if (code != Z_OK)
        throwGzipFault(code);
}

GzipStream::~GzipStream()
{
    inflateEnd(&d->zs);
}

void GzipStream::push(const QByteArray &input)
{
    d->pushed += input.size();
    if (d->trailing || input.isEmpty())
        return;
    // Unused bytes go in front of the new piece, for example a lone 1F whose 8B comes with the
    // next push.
    if (d->zs.avail_in > 0)
        d->input = QByteArray(reinterpret_cast<const char *>(d->zs.next_in), qsizetype(d->zs.avail_in)) + input;
    else
        d->input = input;
    d->zs.next_in = reinterpret_cast<Bytef *>(d->input.data());
    d->zs.avail_in = uInt(d->input.size());
}

QByteArray GzipStream::pull(qsizetype maxBytes)
{
    QByteArray out(maxBytes, Qt::Uninitialized);
    z_stream &zs = d->zs;
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(maxBytes);
    while (zs.avail_out > 0 && !d->trailing) {
        if (d->betweenMembers) {
            // A signature needs two bytes, so a single one waits for more input.
            if (zs.avail_in < 2)
                break;
            if (zs.next_in[0] != 0x1F || zs.next_in[1] != 0x8B) {
                d->trailing = true;
                zs.avail_in = 0;
                break;
            }
            inflateReset(&zs);
            d->betweenMembers = false;
        }
        const uInt inBefore = zs.avail_in;
        const uInt outBefore = zs.avail_out;
        const int code = inflate(&zs, Z_NO_FLUSH);
        if (code == Z_STREAM_END) {
            d->betweenMembers = true;
            continue;
        }
        // No progress on either side is a pause, not damage.
        if (code == Z_BUF_ERROR || (code == Z_OK && zs.avail_in == inBefore && zs.avail_out == outBefore))
            break; // needs more input
        if (code != Z_OK)
            throwGzipFault(code);
    }
    out.resize(maxBytes - qsizetype(zs.avail_out));
    zs.next_out = nullptr;
    zs.avail_out = 0;
    if (zs.avail_in == 0)
        d->input.clear();
    return out;
}

void GzipStream::finish() const
{
    // A lone byte left after a member also passes.
    if (!d->betweenMembers && !d->trailing)
        throw FormatException(QStringLiteral("The gzip data ends early"));
}

qint64 GzipStream::consumedBytes() const
{
    // Waiting input is not counted: 65,536 pushed with 5,536 unread gives 60,000.
    return d->pushed - qint64(d->zs.avail_in);
}

} // namespace zorvan
