#include "runner/utf8.h"

#include <cstring>

namespace mpv {

namespace {

// Length of the valid sequence starting at `p`, or 0 when it is not valid.
std::size_t sequenceLength(const unsigned char *p, std::size_t left)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (left < n || p[1] < lo || p[1] > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    }
    return n;
}

} // namespace

Utf8Check validateUtf8WithErrors(const char *bytes, std::size_t length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    std::size_t i = 0;
    while (i < length) {
        // Plain ASCII runs are the usual case: step over them eight at a time.
        while (i + 8 <= length) {
            unsigned long long word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= length)
            break;
        const std::size_t n = sequenceLength(p + i, length - i);
        if (n == 0)
            return {false, i};
        i += n;
    }
    return {true, length};
}

bool validateUtf8(const char *bytes, std::size_t length) { return validateUtf8WithErrors(bytes, length).valid; }

std::string repairUtf8(const char *bytes, std::size_t length)
{
    if (!bytes || length == 0)
        return {};
    if (validateUtf8(bytes, length))
        return std::string(bytes, length);
    std::string out;
    out.reserve(length);
    std::size_t at = 0;
    while (at < length) {
        const Utf8Check check = validateUtf8WithErrors(bytes + at, length - at);
        out.append(bytes + at, check.validBytes);
        if (check.valid)
            break;
        out.append("\xEF\xBF\xBD");
        at += check.validBytes + 1;
    }
    return out;
}

std::string repairUtf8(const char *text) { return text ? repairUtf8(text, std::strlen(text)) : std::string(); }

} // namespace mpv
