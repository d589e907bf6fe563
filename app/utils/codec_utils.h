#pragma once

#include <QString>

namespace zorvan {

// Display names of codec identifiers.
class CodecUtils {
public:
    // "h264" -> "H.264", "hevc" -> "HEVC", ...; any other codec upper-cased.
    static QString formatVideoCodec(const QString &codec);
};

} // namespace zorvan
