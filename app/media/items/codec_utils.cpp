/*
 * Translates codec identifiers into display names, file extensions and text or image classes.
 * Every method folds the case of its input first, so the spelling "HEVC" or "hevc" makes no
 * difference, and then consults a constant table built on first use. Identifiers the display
 * tables lack are shown upper-cased, whereas the extension lookup falls back to a fixed value.
 */
#include "app/media/items/codec_utils.h"

#include "app/i18n/translations.h"

#include <QHash>
#include <QSet>

namespace zorvan {

namespace {

// Matches exactly, so the caller must already have put the key into the case its table uses.
QString lookup(const QHash<QString, QString> &names, const QString &key, const QString &fallback)
{
    const auto it = names.constFind(key);
    return it != names.cend() ? *it : fallback;
}

} // namespace

QString CodecUtils::formatAudioCodec(const QString &codec)
{
    const QString c = codec.toLower();
    // These two MP4 object types carry MP3, so they must be tested before the "mp4a." prefix
    // below, which would label them AAC.
    if (c == u"mp4a.69" || c == u"mp4a.6b")
        return QStringLiteral("MP3");
    // The prefix match ignores the profile suffix: "mp4a.40.2" and "mp4a.40.5" both give "AAC".
    // The dot keeps longer names that merely begin with "mp4a" out.
    if (c == u"mp4a" || c.startsWith(u"mp4a."))
        return QStringLiteral("AAC");
    if (c == u"ac-4" || c.startsWith(u"ac-4."))
        return QStringLiteral("AC4");
    // Several identifiers share one label, because containers, decoders and servers name the same
    // format differently. Keys must be lower case to be found.
    static const QHash<QString, QString> names = {
            {QStringLiteral("aac"), QStringLiteral("AAC")},       {QStringLiteral("ac3"), QStringLiteral("AC3")},
            {QStringLiteral("ac-3"), QStringLiteral("AC3")},      {QStringLiteral("eac3"), QStringLiteral("E-AC3")},
            {QStringLiteral("ec3"), QStringLiteral("E-AC3")},     {QStringLiteral("ec-3"), QStringLiteral("E-AC3")},
            {QStringLiteral("truehd"), QStringLiteral("TrueHD")}, {QStringLiteral("mlpa"), QStringLiteral("TrueHD")},
            {QStringLiteral("dts"), QStringLiteral("DTS")},       {QStringLiteral("dca"), QStringLiteral("DTS")},
            {QStringLiteral("dtsc"), QStringLiteral("DTS")},      {QStringLiteral("dtse"), QStringLiteral("DTS")},
            {QStringLiteral("dtshd"), QStringLiteral("DTS-HD")},  {QStringLiteral("dts-hd"), QStringLiteral("DTS-HD")},
            {QStringLiteral("dtsh"), QStringLiteral("DTS-HD")},   {QStringLiteral("dtsl"), QStringLiteral("DTS-HD")},
            {QStringLiteral("dtsx"), QStringLiteral("DTS:X")},    {QStringLiteral("flac"), QStringLiteral("FLAC")},
            {QStringLiteral("mp3"), QStringLiteral("MP3")},       {QStringLiteral("mp3float"), QStringLiteral("MP3")},
            {QStringLiteral("opus"), QStringLiteral("Opus")},     {QStringLiteral("vorbis"), QStringLiteral("Vorbis")},
            {QStringLiteral("pcm_s16le"), QStringLiteral("PCM")}, {QStringLiteral("pcm_s24le"), QStringLiteral("PCM")},
            {QStringLiteral("pcm"), QStringLiteral("PCM")},
    };
    // The fallback starts from the original text, so an unlisted "wmav2" shows as "WMAV2".
    return lookup(names, c, codec.toUpper());
}

std::optional<QString> CodecUtils::formatAudioChannels(const i18n::Translations &texts, std::optional<int> channels)
{
    // An absent count and a count of zero or less both mean unknown, and no label is given.
    if (!channels || *channels < 1)
        return std::nullopt;
    switch (*channels) {
    case 1:
        return texts.fileInfo()->channelsMono();
    case 2:
        return texts.videoSettings()->audioOutputStereo();
    case 3:
        return QStringLiteral("3.0");
    case 4:
        return QStringLiteral("4.0");
    // From five channels up, one is taken to be the low-frequency channel, so 5 reads "4.1" while
    // 4 still reads "4.0".
    case 5:
        return QStringLiteral("4.1");
    case 6:
        return QStringLiteral("5.1");
    case 7:
        return QStringLiteral("6.1");
    case 8:
        return QStringLiteral("7.1");
    // Above eight channels the layout is not guessed; only the count is shown.
    default:
        return QString::number(*channels) + QStringLiteral("ch");
    }
}

QString CodecUtils::formatSubtitleCodec(const QString &codec)
{
    // Unlike the audio and video tables, this one has upper-case keys, so that one upper-cased
    // string can serve as both key and fallback. A new entry in lower case would never match.
    static const QHash<QString, QString> names = {
            {QStringLiteral("SUBRIP"), QStringLiteral("SRT")},
            {QStringLiteral("DVD_SUBTITLE"), QStringLiteral("DVD")},
            {QStringLiteral("WEBVTT"), QStringLiteral("VTT")},
            {QStringLiteral("HDMV_PGS_SUBTITLE"), QStringLiteral("PGS")},
            {QStringLiteral("MOV_TEXT"), QStringLiteral("MOV")},
    };
    const QString upper = codec.toUpper();
    return lookup(names, upper, upper);
}

// Only whole identifiers match: "avc1" gives "H.264", but "avc1.640028" is not in the table and
// comes back as "AVC1.640028".
QString CodecUtils::formatVideoCodec(const QString &codec)
{
    static const QHash<QString, QString> names = {
            {QStringLiteral("h264"), QStringLiteral("H.264")},
            {QStringLiteral("avc1"), QStringLiteral("H.264")},
            {QStringLiteral("avc"), QStringLiteral("H.264")},
            {QStringLiteral("hevc"), QStringLiteral("HEVC")},
            {QStringLiteral("h265"), QStringLiteral("HEVC")},
            {QStringLiteral("hev1"), QStringLiteral("HEVC")},
            {QStringLiteral("av1"), QStringLiteral("AV1")},
            {QStringLiteral("vp8"), QStringLiteral("VP8")},
            {QStringLiteral("vp9"), QStringLiteral("VP9")},
            {QStringLiteral("mpeg2video"), QStringLiteral("MPEG-2")},
            {QStringLiteral("mpeg2"), QStringLiteral("MPEG-2")},
            {QStringLiteral("mpeg4"), QStringLiteral("MPEG-4")},
            {QStringLiteral("vc1"), QStringLiteral("VC-1")},
    };
    return lookup(names, codec.toLower(), codec.toUpper());
}

// Always yields an extension without a leading dot; a missing or unlisted codec gives "srt".
QString CodecUtils::getSubtitleExtension(const std::optional<QString> &codec)
{
    if (!codec)
        return QStringLiteral("srt");
    // Codecs of one family share a file type: "ssa" is stored as "ass", and the PGS names all
    // become "sup".
    static const QHash<QString, QString> extensions = {
            {QStringLiteral("subrip"), QStringLiteral("srt")},
            {QStringLiteral("srt"), QStringLiteral("srt")},
            {QStringLiteral("mov_text"), QStringLiteral("srt")},
            {QStringLiteral("ass"), QStringLiteral("ass")},
            {QStringLiteral("ssa"), QStringLiteral("ass")},
            {QStringLiteral("webvtt"), QStringLiteral("vtt")},
            {QStringLiteral("vtt"), QStringLiteral("vtt")},
            {QStringLiteral("pgs"), QStringLiteral("sup")},
            {QStringLiteral("pgssub"), QStringLiteral("sup")},
            {QStringLiteral("hdmv_pgs_subtitle"), QStringLiteral("sup")},
            {QStringLiteral("dvd_subtitle"), QStringLiteral("sub")},
            {QStringLiteral("dvdsub"), QStringLiteral("sub")},
            {QStringLiteral("vobsub"), QStringLiteral("sub")},
            {QStringLiteral("dvb_sub"), QStringLiteral("sub")},
            {QStringLiteral("dvb_subtitle"), QStringLiteral("sub")},
    };
    return lookup(extensions, codec->toLower(), QStringLiteral("srt"));
}

bool CodecUtils::isTextSubtitleCodec(const std::optional<QString> &codec)
{
    static const QSet<QString> text = {QStringLiteral("srt"),     QStringLiteral("subrip"), QStringLiteral("ass"),
                                       QStringLiteral("ssa"),     QStringLiteral("webvtt"), QStringLiteral("vtt"),
                                       QStringLiteral("mov_text")};
    // The presence test must come first, as it guards the dereference; a missing codec is
    // therefore not text.
    return codec && text.contains(codec->toLower());
}

bool CodecUtils::isImageSubtitleCodec(const std::optional<QString> &codec)
{
    // Keys are lower case to match the folded input. This set and the text set have no entry in
    // common, so no codec is classed as both.
    static const QSet<QString> image = {
            QStringLiteral("pgs"),          QStringLiteral("pgssub"), QStringLiteral("hdmv_pgs_subtitle"),
            QStringLiteral("dvd_subtitle"), QStringLiteral("dvdsub"), QStringLiteral("vobsub"),
            QStringLiteral("dvb_sub"),      QStringLiteral("dvbsub"), QStringLiteral("dvb_subtitle")};
    return codec && image.contains(codec->toLower());
}

bool CodecUtils::isTranscodableSubtitleCodec(const std::optional<QString> &codec)
{
    // A codec in neither set, or none at all, gives false.
    return isTextSubtitleCodec(codec) || isImageSubtitleCodec(codec);
}

} // namespace zorvan
