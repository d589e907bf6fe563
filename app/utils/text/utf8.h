#pragma once

#include "app/utils/export.h"

#include <QByteArray>
#include <QString>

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

// Bytes read as Windows-1252, the encoding files that are not UTF-8 are
// mostly in (a superset of Latin-1 for printable text): 0x80..0x9F as its
// table has them, its five unassigned positions keeping their value, every
// other byte as the code point of its value.
APP_EXPORT QString fromWindows1252(const char *bytes, qsizetype size);

// A line of a text file of unknown encoding: UTF-8 when it is; Windows-1252
// when it holds no UTF-8 sequence at all (a Latin-1 file's "Caf\xE9"); else
// UTF-8 with the broken sequences as U+FFFD (UTF-8 text with a damaged byte).
APP_EXPORT QString decodeTextLine(const char *bytes, qsizetype size);

} // namespace zorvan
