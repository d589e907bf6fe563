#include "app/utils/text/utf8.h"

#include <simdjson.h>

#include <algorithm>
#include <array>

namespace zorvan {

namespace {

constexpr std::size_t kUtf8Block = 4096;

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// The length a lead byte announces; 0 for a byte no sequence starts with.
std::size_t announcedLength(unsigned char b)
{
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 0;
}

} // namespace

std::optional<std::size_t> firstInvalidUtf8(const char *bytes, std::size_t length)
{
    if (length == 0 || simdjson::validate_utf8(bytes, length))
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    // Skip whole blocks that are valid. A block ends before a byte that is no
    // continuation, so no sequence is cut in two and the valid blocks are a
    // valid prefix.
    std::size_t at = 0;
    while (at < length) {
        std::size_t end = std::min(length, at + kUtf8Block);
        while (end < length && isContinuation(p[end]) && end - at < kUtf8Block + 4)
            ++end;
        if (!simdjson::validate_utf8(bytes + at, end - at))
            break;
        at = end;
    }
    // Then sequence by sequence: the validator judges each one.
    while (at < length) {
        const std::size_t n = announcedLength(p[at]);
        if (n == 0 || at + n > length || !simdjson::validate_utf8(bytes + at, n))
            return at;
        at += n;
    }
    return std::nullopt; // not reached: the whole text was found invalid
}

namespace {

// Windows-1252 for 0x80..0x9F; its five unassigned positions keep their value.
constexpr std::array<char16_t, 32> kWindows1252High = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Whether the bytes hold one well-formed multi-byte UTF-8 sequence.
bool holdsUtf8Sequence(const unsigned char *p, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t announced = announcedLength(p[i]);
        if (announced < 2 || p[i] < 0xC2 || p[i] > 0xF4 || i + announced > length)
            continue;
        if (std::all_of(p + i + 1, p + i + announced, isContinuation))
            return true;
    }
    return false;
}

} // namespace

QString fromWindows1252(const char *bytes, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = b >= 0x80 && b <= 0x9F ? kWindows1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

QString decodeTextLine(const char *bytes, qsizetype size)
{
    if (isStrictUtf8(bytes, std::size_t(size))
        || holdsUtf8Sequence(reinterpret_cast<const unsigned char *>(bytes), std::size_t(size)))
        return QString::fromUtf8(bytes, size);
    return fromWindows1252(bytes, size);
}

} // namespace zorvan
