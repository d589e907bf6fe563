/*
 * Picks a read-ahead size for a stream: the container family decides whether there is an answer at
 * all, then the bitrate is turned into bytes and rounded up to a power of two.
 */
#include "app/utils/http/stream_buffer_sizing.h"

#include <QStringList>

#include <algorithm>

namespace zorvan {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kMinBytes = 16 * kMiB;
constexpr qint64 kMaxBytes = 128 * kMiB;
constexpr qint64 kUnknownBitrateMp4Bytes = 64 * kMiB;
constexpr qint64 kMatroskaMinKbps = 40000;
constexpr qint64 kSecondsAhead = 6;

} // namespace

std::optional<qint64> networkStreamRingBytes(std::optional<qint64> bitrateKbps, const std::optional<QString> &container)
{
    if (!container)
        return std::nullopt;
    bool mp4 = false;
    bool matroska = false;
    for (const QString &raw : container->toLower().split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        mp4 = mp4 || part == u"mp4" || part == u"mov" || part == u"m4v" || part == u"3gp" || part == u"3g2";
        matroska = matroska || part == u"mkv" || part == u"matroska" || part == u"webm";
    }
    if (!mp4 && !matroska)
        return std::nullopt;
    if (!bitrateKbps || *bitrateKbps <= 0)
        return mp4 ? std::optional<qint64>(kUnknownBitrateMp4Bytes) : std::nullopt;
    // A list naming both families counts as MP4, so this floor does not apply to it.
    if (!mp4 && *bitrateKbps < kMatroskaMinKbps)
        return std::nullopt;
    // Six seconds of the stream; past the cap the clamp decides anyway.
    const qint64 wanted = std::min(*bitrateKbps, kMaxBytes) * 1000 / 8 * kSecondsAhead;
    // At 50000 kbps wanted is 37500000 bytes, and doubling stops at 67108864 (64 MiB). Both bounds
    // are powers of two, so the clamp keeps the result one.
    qint64 bytes = 1;
    while (bytes < wanted && bytes < kMaxBytes)
        bytes <<= 1;
    return std::clamp(bytes, kMinBytes, kMaxBytes);
}

} // namespace zorvan
