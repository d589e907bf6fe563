#pragma once

#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// Display names of codec identifiers (libmpv's, ffmpeg's, the media servers'
// and MP4 sample entries).
class CodecUtils
{
public:
    // "eac3" -> "E-AC3", "mp4a.40.2" -> "AAC", ...; any other codec upper-cased.
    static QString formatAudioCodec(const QString &codec);
    // 6 -> "5.1", 2 -> "Stereo" (localized), 10 -> "10ch"; nullopt below 1.
    static std::optional<QString> formatAudioChannels(const i18n::Translations &texts, std::optional<int> channels);
    // "subrip" -> "SRT", "hdmv_pgs_subtitle" -> "PGS", ...; others upper-cased.
    static QString formatSubtitleCodec(const QString &codec);
    // "h264" -> "H.264", "hevc" -> "HEVC", ...; any other codec upper-cased.
    static QString formatVideoCodec(const QString &codec);
    // The file extension of a subtitle codec: "srt", "ass", "vtt", "sup" or "sub".
    static QString getSubtitleExtension(const std::optional<QString> &codec);
    // Text subtitles: srt, subrip, ass, ssa, webvtt, vtt, mov_text.
    static bool isTextSubtitleCodec(const std::optional<QString> &codec);
    // Bitmap subtitles: PGS, DVD and DVB forms.
    static bool isImageSubtitleCodec(const std::optional<QString> &codec);
    // A subtitle a server can convert: text or image.
    static bool isTranscodableSubtitleCodec(const std::optional<QString> &codec);
};

} // namespace zorvan
