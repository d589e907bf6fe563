/*
 * Checks and repairs UTF-8 on top of the application's validator, which gives the place of the
 * first bad byte.
 */
#include "runner/utf8.h"

#include "app/utils/text/utf8.h"

#include <cstring>

namespace zorvan::runner {

Utf8Check validateUtf8WithErrors(const char *bytes, std::size_t length)
{
    if (const auto bad = zorvan::firstInvalidUtf8(bytes, length))
        return {false, *bad};
    return {true, length};
}

bool validateUtf8(const char *bytes, std::size_t length)
{
    return validateUtf8WithErrors(bytes, length).valid;
}

std::string repairUtf8(const char *bytes, std::size_t length)
{
    if (!bytes || length == 0)
        return {};
    if (validateUtf8(bytes, length))
        return std::string(bytes, length);
    std::string out;
    out.reserve(length);
    std::size_t at = 0;
    // With the bytes 'a', 0xFF, 'b' the first pass copies "a", adds the replacement character and
    // moves to index 2; the second finds "b" valid and ends the loop.
    while (at < length) {
        const Utf8Check check = validateUtf8WithErrors(bytes + at, length - at);
        out.append(bytes + at, check.validBytes);
        if (check.valid)
            break;
        out.append("\xEF\xBF\xBD");
        // Steps over one bad byte, so each pass advances.
        at += check.validBytes + 1;
    }
    return out;
}

std::string repairUtf8(const char *text)
{
    return text ? repairUtf8(text, std::strlen(text)) : std::string();
}

} // namespace zorvan::runner
