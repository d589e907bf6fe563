#pragma once

#include "app/utils/export.h"

#include <QByteArray>

#include <cstddef>
#include <optional>

namespace zorvan {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF):
// the offset of the first byte where a sequence that is not valid starts, or
// none when all `length` bytes are valid. Valid text costs one pass of
// simdjson's validator.
APP_EXPORT std::optional<std::size_t> firstInvalidUtf8(const char *bytes, std::size_t length);
inline std::optional<std::size_t> firstInvalidUtf8(const QByteArray &bytes)
{
    return firstInvalidUtf8(bytes.constData(), std::size_t(bytes.size()));
}
inline bool isStrictUtf8(const char *bytes, std::size_t length)
{
    return !firstInvalidUtf8(bytes, length);
}
inline bool isStrictUtf8(const QByteArray &bytes)
{
    return !firstInvalidUtf8(bytes);
}

} // namespace zorvan
