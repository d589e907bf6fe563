#include "app/utils/text/utf8.h"

#include <simdjson.h>

#include <algorithm>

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

} // namespace zorvan
