#pragma once

#include <cstddef>
#include <string>

namespace zorvan::runner {

// Result of validating UTF-8: `valid` for the whole input, else `validBytes` is
// the length of the valid prefix (where the first bad sequence starts).
struct Utf8Check
{
    bool valid = true;
    std::size_t validBytes = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF
// (zorvan::firstInvalidUtf8).
bool validateUtf8(const char *bytes, std::size_t length);
Utf8Check validateUtf8WithErrors(const char *bytes, std::size_t length);

// Makes text valid UTF-8: each byte at which validation fails becomes one
// U+FFFD and the bytes after it are examined anew; valid text is unchanged.
// A null pointer or length 0 gives the empty string.
std::string repairUtf8(const char *bytes, std::size_t length);
// The same for a zero-terminated text; a null pointer gives the empty string.
std::string repairUtf8(const char *text);

} // namespace zorvan::runner
