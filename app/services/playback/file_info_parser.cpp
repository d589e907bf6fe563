/*
 * Converts the stream records of media servers, Plex on one side and Jellyfin or Emby on the
 * other, into stream details, playable tracks and attachments. For tracks, walkStreams asks a
 * reader's typeOf for the section of a record and then calls toAudioTrack or toSubtitleTrack; the
 * details functions take a record directly. The track path is the stricter one: a missing Plex id
 * or a Jellyfin text of the wrong kind throws, and the walk decides what becomes of it. Apart from
 * a constant table of type words nothing is kept between calls, so they need no order.
 */
#include "app/services/playback/file_info_parser.h"

#include "app/media/items/media_version.h"
#include "app/models/plex/plex_json_rules.h"

#include <algorithm>

namespace zorvan {

namespace {

using json_view::member;

// The text rule of the details: the string form, trimmed, empty as absent.
template <JsonTree V>
std::optional<QString> streamText(const V &stream, std::string_view key)
{
    std::optional<QString> t = json_view::textOf(member(stream, key));
    if (!t)
        return std::nullopt;
    *t = t->trimmed();
    // Blank counts as absent, so " ac3 " gives "ac3" and "   " gives nothing. The fallbacks
    // further down, such as displayTitle after extendedDisplayTitle, rely on this to pass over
    // blank values too.
    return t->isEmpty() ? std::nullopt : t;
}
using plex_json::flagMember;
using plex_json::intMember;

// The numeric id a track cannot do without.
template <JsonTree V>
int requiredId(const V &stream, const char *message)
{
    // The exception leaves through the reader into walkStreams, which hands the record to its
    // callback or rethrows when there is none. One bad track therefore need not cost the others.
    const std::optional<int> id = intMember(stream, "id");
    if (!id)
        throw FormatException(QString::fromLatin1(message));
    return *id;
}

// The fields audio and subtitle tracks read alike.
template <JsonTree V, typename Track>
void readTrackFields(Track &track, const V &stream, const char *missingId)
{
    // Read first, so that a record without an id is rejected before any other member is looked at.
    track.id = requiredId(stream, missingId);
    track.index = intMember(stream, "index");
    track.codec = plex_json::strictTextMember(stream, "codec");
    track.language = plex_json::strictTextMember(stream, "language");
    track.languageCode = plex_json::strictTextMember(stream, "languageCode");
    track.title = plex_json::strictTextMember(stream, "title");
    track.displayTitle = plex_json::strictTextMember(stream, "displayTitle");
    track.selected = flagMember(stream, "selected");
}

// DOVIPresent alone decides whether there is a record. Without it the other DOVI members are not
// read, even if the stream carries them; with it the record is returned even if all of them are
// missing.
template <JsonTree V>
std::optional<MediaDolbyVisionInfo> plexDolbyVision(const V &stream)
{
    if (!json_view::flexibleBool(member(stream, "DOVIPresent")))
        return std::nullopt;
    MediaDolbyVisionInfo dv;
    dv.profile = intMember(stream, "DOVIProfile");
    dv.level = intMember(stream, "DOVILevel");
    dv.version = streamText(stream, "DOVIVersion");
    dv.blSignalCompatibilityId = intMember(stream, "DOVIBLCompatID");
    dv.blPresent = flagMember(stream, "DOVIBLPresent");
    dv.elPresent = flagMember(stream, "DOVIELPresent");
    dv.rpuPresent = flagMember(stream, "DOVIRPUPresent");
    return dv;
}

// Dolby Vision is judged before the transfer function because such a stream can also name an HDR10
// or HLG transfer. With a compatibility id of 1 and colorTrc "smpte2084" the answer is
// dolbyVisionHdr10, not hdr10.
template <JsonTree V>
MediaVideoRange plexVideoRange(const V &stream, const std::optional<MediaDolbyVisionInfo> &dv)
{
    if (dv) {
        // Tested ahead of the profile, so profile 7 with compatibility id 4 still counts as HLG.
        if (dv->blSignalCompatibilityId == 4)
            return MediaVideoRange::dolbyVisionHlg;
        // Profile 7 needs no compatibility id to count as HDR10-based. Profile 5 with id 0 matches
        // neither test and ends as plain dolbyVision.
        if (dv->profile == 7 || dv->blSignalCompatibilityId == 1 || dv->blSignalCompatibilityId == 6)
            return MediaVideoRange::dolbyVisionHdr10;
        return MediaVideoRange::dolbyVision;
    }
    // No transfer at all means unknown, which is kept apart from SDR: only a transfer that is
    // named and is neither PQ ("smpte2084") nor HLG ("arib-std-b67"), for example "bt709", is
    // reported as SDR.
    const std::optional<QString> transfer = streamText(stream, "colorTrc");
    if (!transfer)
        return MediaVideoRange::unknown;
    const QString lower = transfer->toLower();
    if (lower == QLatin1String("smpte2084"))
        return MediaVideoRange::hdr10;
    if (lower == QLatin1String("arib-std-b67"))
        return MediaVideoRange::hlg;
    return MediaVideoRange::sdr;
}

// The file-information section a stream of this kind is listed in, if any.
std::optional<FileInfoStreamType> fileInfoTypeOf(MediaStreamKind kind)
{
    // Images, lyrics, data and unknown streams have no section. The walk skips them without an
    // error and without using up a track number.
    switch (kind) {
    case MediaStreamKind::video:
        return FileInfoStreamType::video;
    case MediaStreamKind::audio:
        return FileInfoStreamType::audio;
    case MediaStreamKind::subtitle:
        return FileInfoStreamType::subtitle;
    default:
        return std::nullopt;
    }
}

} // namespace

template <JsonTree V>
std::optional<FileInfoStreamType> PlexFileInfoStreamReader::typeOf(const V &stream)
{
    return fileInfoTypeOf(plex_json::streamKindOf(stream));
}

// The ordinal is left unnamed because a Plex track takes its id from the record or fails; unlike
// the Jellyfin reader it has no fallback to the position.
template <JsonTree V>
MediaAudioTrack PlexFileInfoStreamReader::toAudioTrack(const V &stream, int)
{
    MediaAudioTrack track;
    readTrackFields(track, stream, "Plex audio stream is missing a numeric id");
    track.channels = intMember(stream, "channels");
    return track;
}

template <JsonTree V>
MediaSubtitleTrack PlexFileInfoStreamReader::toSubtitleTrack(const V &stream, int)
{
    MediaSubtitleTrack track;
    readTrackFields(track, stream, "Plex subtitle stream is missing a numeric id");
    track.forced = json_view::flexibleBool(member(stream, "forced"));
    track.key = plex_json::strictTextMember(stream, "key");
    return track;
}

template <JsonTree V>
MediaStreamKind plexStreamKind(const V &stream)
{
    return plex_json::streamKindOf(stream, true);
}

// Reads members one by one and leaves absent what the record does not hold. It is not tied to the
// track readers: a record they reject for its id can still be shown here.
template <JsonTree V>
MediaStreamDetails plexStreamDetails(const V &stream, int ordinal)
{
    MediaStreamDetails d;
    d.kind = plexStreamKind(stream);
    // Kept as text, so an id that is not a number does not fail here as it does in requiredId.
    d.id = json_view::textOf(member(stream, "id"));
    d.index = intMember(stream, "index");
    d.ordinal = ordinal;
    d.title = streamText(stream, "title");
    // The longer title wins; the short one is read only when the longer is absent or blank.
    d.displayTitle = streamText(stream, "extendedDisplayTitle");
    if (!d.displayTitle)
        d.displayTitle = streamText(stream, "displayTitle");
    d.codec = streamText(stream, "codec");
    d.codecId = streamText(stream, "codecID");
    d.profile = streamText(stream, "profile");
    d.level = intMember(stream, "level");
    d.language = streamText(stream, "language");
    d.languageCode = streamText(stream, "languageCode");
    // Some records may carry only the tag, which then stands in for the code.
    if (!d.languageCode)
        d.languageCode = streamText(stream, "languageTag");
    d.bitrate = plex_json::int64Member(stream, "bitrate");
    d.isDefault = flagMember(stream, "default");
    d.forced = flagMember(stream, "forced");
    d.selected = flagMember(stream, "selected");
    // Set for subtitles only: a non-empty key marks one that has its own address. For other kinds
    // the field keeps its default, even though the key itself is stored below for any kind.
    if (d.kind == MediaStreamKind::subtitle) {
        const std::optional<std::string_view> key = json_view::utf8(member(stream, "key"));
        d.external = key && !key->empty();
    }
    d.hearingImpaired = flagMember(stream, "hearingImpaired");
    d.dub = flagMember(stream, "dub");
    d.original = flagMember(stream, "original");
    d.width = intMember(stream, "width");
    d.height = intMember(stream, "height");
    d.codedWidth = intMember(stream, "codedWidth");
    d.codedHeight = intMember(stream, "codedHeight");
    d.frameRate = json_view::flexibleDouble(member(stream, "frameRate"));
    d.scanType = streamText(stream, "scanType");
    // Derived from the scan type: "Progressive" in any case gives false and any other text gives
    // true. Without a scan type the field is not set, so unknown is not mistaken for progressive.
    if (d.scanType)
        d.interlaced = d.scanType->toLower() != QLatin1String("progressive");
    d.bitDepth = intMember(stream, "bitDepth");
    d.refFrames = intMember(stream, "refFrames");
    d.colorSpace = streamText(stream, "colorSpace");
    d.colorRange = streamText(stream, "colorRange");
    d.colorPrimaries = streamText(stream, "colorPrimaries");
    d.colorTransfer = streamText(stream, "colorTrc");
    d.chromaSubsampling = streamText(stream, "chromaSubsampling");
    d.chromaLocation = streamText(stream, "chromaLocation");
    d.pixelAspectRatio = streamText(stream, "pixelAspectRatio");
    d.anamorphic = flagMember(stream, "anamorphic");
    d.dolbyVision = plexDolbyVision(stream);
    // Needs d.dolbyVision from the step before, so the two must stay in this order. Streams that
    // are not video skip the colour test and stay unknown.
    d.videoRange = d.kind == MediaStreamKind::video ? plexVideoRange(stream, d.dolbyVision) : MediaVideoRange::unknown;
    d.hasScalingMatrix = flagMember(stream, "hasScalingMatrix");
    d.streamIdentifier = streamText(stream, "streamIdentifier");
    d.comment = streamText(stream, "comment");
    d.descriptions = flagMember(stream, "descriptions");
    d.headerCompression = flagMember(stream, "headerCompression");
    d.channels = intMember(stream, "channels");
    d.audioChannelLayout = streamText(stream, "audioChannelLayout");
    d.samplingRate = intMember(stream, "samplingRate");
    d.format = streamText(stream, "format");
    d.providerTitle = streamText(stream, "providerTitle");
    d.score = intMember(stream, "score");
    d.key = streamText(stream, "key");
    d.transient = flagMember(stream, "transient");
    d.sourceKey = streamText(stream, "sourceKey");
    return d;
}

namespace {

bool isAscii(std::string_view text)
{
    // The cast matters where char is signed: the byte 0xC3 would be negative there and pass as
    // less than 0x80. An empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
}

// `text` equals `word` (lower-case ASCII) without case, as QString compares
// them; an ASCII text is compared as it stands.
bool equalsWithoutCase(std::optional<std::string_view> text, QLatin1String word)
{
    // An absent text is compared as an empty one, which equals none of the words asked for.
    const std::string_view t = text.value_or(std::string_view());
    // For ASCII the bytes mean the same in Latin-1 and UTF-8, so they can be compared in place
    // without building a QString. Beyond ASCII a multi-byte character would be read as several
    // letters, hence the decoding below.
    if (isAscii(t))
        return QLatin1String(t.data(), qsizetype(t.size())).compare(word, Qt::CaseInsensitive) == 0;
    return QString::fromUtf8(t.data(), qsizetype(t.size())).compare(word, Qt::CaseInsensitive) == 0;
}

// A stream's "Type" lower-cased, null when it is not a text. The words
// servers send are answered by one shared string each.
QString lowerStreamType(std::optional<std::string_view> type)
{
    // The null string matches no type word, so jellyfinStreamKind answers unknown for a record
    // without a type.
    if (!type)
        return QString();
    // Built on the first call and only read afterwards. Returning an entry copies a QString that
    // shares its data, so "Video" on many streams costs no new text each time.
    static const QString known[] = {QStringLiteral("video"),    QStringLiteral("audio"),
                                    QStringLiteral("subtitle"), QStringLiteral("embeddedimage"),
                                    QStringLiteral("lyric"),    QStringLiteral("data")};
    if (!isAscii(*type))
        return QString::fromUtf8(type->data(), qsizetype(type->size())).toLower();
    for (const QString &word : known) {
        const QStringView view(word);
        if (QLatin1String(type->data(), qsizetype(type->size())).compare(view, Qt::CaseInsensitive) == 0)
            return word;
    }
    // Reached by ASCII words outside the table, for which Latin-1 decoding is exact.
    return QString::fromLatin1(type->data(), qsizetype(type->size())).toLower();
}

// A member of a stream's fields that must be of one JSON kind (or absent):
// another kind makes the record malformed.
[[noreturn]] void wrongStreamMember(std::string_view key, const char *kind)
{
    throw TypeError(QStringLiteral("Jellyfin stream member \"%1\" must be %2")
                            .arg(plex_json::keyName(key), QLatin1String(kind)));
}

} // namespace

// Strict where a wrong value would mislead a track and lenient for the numbers. It only asks for
// members through json_view, which is why it works on a plain record as well as on its slots.
template <typename R>
JellyfinStreamFields parseJellyfinStreamFields(const R &stream, int fallbackIndex)
{
    // Tells a null value from one of the wrong kind: null gives no text, while a number or an
    // object where a text belongs throws TypeError and so rejects the whole record.
    const auto textOf = [&](std::string_view key) {
        const auto &value = json_view::member(stream, key);
        std::optional<QString> t = json_view::text(value);
        if (!t && !json_view::isNull(value))
            wrongStreamMember(key, "text");
        return t;
    };
    // Same rule as textOf but answers with a view instead of a QString. It serves DeliveryMethod,
    // which is only compared, and Type, which lowerStreamType turns into a string of its own.
    const auto utf8Of = [&](std::string_view key) {
        const auto &value = json_view::member(stream, key);
        const std::optional<std::string_view> t = json_view::utf8(value);
        if (!t && !json_view::isNull(value))
            wrongStreamMember(key, "text");
        return t;
    };
    // Null reads as false, but a text such as "true" is not taken for a boolean and throws.
    const auto flagOf = [&](std::string_view key) {
        const auto &value = json_view::member(stream, key);
        const std::optional<bool> flag = json_view::boolean(value);
        if (!flag && !json_view::isNull(value))
            wrongStreamMember(key, "a boolean");
        return flag.value_or(false);
    };
    JellyfinStreamFields f;
    if (const std::optional<qint64> channels = json_view::flexibleInt(json_view::member(stream, "Channels")))
        f.channels = int(*channels);
    f.codec = textOf("Codec");
    // A delivery URL names its item and stream: it never repeats.
    f.deliveryUrl = textOf("DeliveryUrl");
    f.displayTitle = textOf("DisplayTitle");
    f.frameRate = json_view::flexibleDouble(json_view::member(stream, "RealFrameRate"));
    // The average rate is a second choice, read only when no real rate could be read.
    if (!f.frameRate)
        f.frameRate = json_view::flexibleDouble(json_view::member(stream, "AverageFrameRate"));
    const std::optional<qint64> index = json_view::flexibleInt(json_view::member(stream, "Index"));
    // Presence is tested, not the value, so an Index of 0 is kept. When the second audio stream
    // has no Index, walkStreams has passed 2 as its ordinal and 2 becomes the index here.
    f.index = index ? int(*index) : fallbackIndex;
    f.isDefault = flagOf("IsDefault");
    // Read without flagOf: a value that is not a boolean counts as false here and does not reject
    // the record.
    f.isExternalFlag = json_view::boolean(json_view::member(stream, "IsExternal")).value_or(false);
    f.deliveryMethodExternal = equalsWithoutCase(utf8Of("DeliveryMethod"), QLatin1String("external"));
    // The two signs are also kept apart because toSubtitleTrack needs each of them. With
    // IsExternal false and DeliveryMethod "External", isExternal is true while isExternalFlag
    // stays false.
    f.isExternal = f.isExternalFlag || f.deliveryMethodExternal;
    f.isForced = flagOf("IsForced");
    f.languageCode = textOf("Language");
    f.language = textOf("DisplayLanguage");
    // With no DisplayLanguage and Language "eng", both language and languageCode become "eng".
    if (!f.language)
        f.language = f.languageCode;
    f.title = textOf("Title");
    f.type = lowerStreamType(utf8Of("Type"));
    return f;
}

template <JsonTree V>
MediaStreamKind jellyfinStreamKind(const V &stream)
{
    const auto &value = member(stream, "Type");
    const std::optional<std::string_view> utf8 = json_view::utf8(value);
    // The one check that can make jellyfinStreamDetails fail. During a walk it throws from typeOf,
    // before a track number has been used.
    if (!utf8 && !json_view::isNull(value))
        wrongStreamMember("Type", "text");
    const QString type = lowerStreamType(utf8);
    if (type == QLatin1String("video"))
        return MediaStreamKind::video;
    if (type == QLatin1String("audio"))
        return MediaStreamKind::audio;
    if (type == QLatin1String("subtitle"))
        return MediaStreamKind::subtitle;
    if (type == QLatin1String("embeddedimage"))
        return MediaStreamKind::image;
    if (type == QLatin1String("lyric"))
        return MediaStreamKind::lyric;
    if (type == QLatin1String("data"))
        return MediaStreamKind::data;
    // A missing type and an unlisted word both end here; neither is an error, and the walk passes
    // over such records.
    return MediaStreamKind::unknown;
}

// The fields audio and subtitle tracks share, from one stream record.
template <typename Track>
void fillJellyfinTrackFields(Track &track, const JellyfinStreamFields &f)
{
    // Jellyfin records give no separate id to these tracks, so the index serves as both. When it
    // comes from the fallback ordinal, it is a number within the kind and not a position in the
    // whole stream list.
    track.id = f.index;
    track.index = f.index;
    track.codec = f.codec;
    track.language = f.language;
    track.languageCode = f.languageCode;
    track.title = f.title;
    track.displayTitle = f.displayTitle;
}

template <JsonTree V>
std::optional<FileInfoStreamType> JellyfinFileInfoStreamReader::typeOf(const V &stream)
{
    return fileInfoTypeOf(jellyfinStreamKind(stream));
}

template <JsonTree V>
MediaAudioTrack JellyfinFileInfoStreamReader::toAudioTrack(const V &stream, int ordinal)
{
    // This can throw TypeError after the walk has counted the stream. If the first audio record
    // fails, the next one still gets ordinal 2.
    const JellyfinStreamFields f = parseJellyfinStreamFields(stream, ordinal);
    MediaAudioTrack track;
    fillJellyfinTrackFields(track, f);
    track.channels = f.channels;
    // Selection is taken from the server's default mark; no other member is asked.
    track.selected = f.isDefault;
    // Only the IsExternal member counts here. An external delivery method alone does not make an
    // audio track external.
    track.external = f.isExternalFlag;
    return track;
}

template <JsonTree V>
MediaSubtitleTrack JellyfinFileInfoStreamReader::toSubtitleTrack(const V &stream, int ordinal)
{
    const JellyfinStreamFields f = parseJellyfinStreamFields(stream, ordinal);
    MediaSubtitleTrack track;
    fillJellyfinTrackFields(track, f);
    track.selected = f.isDefault;
    track.forced = f.isForced;
    // The delivery URL becomes the key only when the subtitle is external by either sign. For an
    // embedded subtitle the URL is dropped, so the key is not filled.
    if (f.isExternal)
        track.key = f.deliveryUrl;
    track.external = f.isExternalFlag;
    track.usesExternalDelivery = f.deliveryMethodExternal;
    return track;
}

// ---- Jellyfin and Emby ------------------------------------------------------

namespace {

// VideoRangeType is the finer answer and is preferred; the coarse VideoRange is read only when the
// type is missing, blank or "unknown". Both are lower-cased first, so the comparisons need only
// one spelling.
template <JsonTree V>
MediaVideoRange jellyfinVideoRange(const V &stream)
{
    const QString type = streamText(stream, "VideoRangeType").value_or(QString()).toLower();
    if (!type.isEmpty() && type != u"unknown") {
        // Matched by prefix and content because the name also tells the base layer:
        // "DOVIWithHDR10" becomes dolbyVisionHdr10, "DOVIWithHLG" dolbyVisionHlg, and
        // "DOVIWithSDR" plain dolbyVision.
        if (type.startsWith(u"dovi")) {
            if (type.contains(u"hlg"))
                return MediaVideoRange::dolbyVisionHlg;
            if (type.contains(u"hdr10"))
                return MediaVideoRange::dolbyVisionHdr10;
            return MediaVideoRange::dolbyVision;
        }
        if (type == u"sdr")
            return MediaVideoRange::sdr;
        // The whole word must match, so "hdr10plus" is not caught here and reaches its own test.
        if (type == u"hdr10")
            return MediaVideoRange::hdr10;
        if (type == u"hdr10plus")
            return MediaVideoRange::hdr10Plus;
        if (type == u"hlg")
            return MediaVideoRange::hlg;
        // A type that is named but not listed is taken as some form of HDR, and VideoRange is not
        // consulted for it.
        return MediaVideoRange::hdr;
    }
    const QString range = streamText(stream, "VideoRange").value_or(QString()).toLower();
    if (range == u"sdr")
        return MediaVideoRange::sdr;
    if (range == u"hdr")
        return MediaVideoRange::hdr;
    return MediaVideoRange::unknown;
}

// The Dolby Vision record, unless the stream carries none of its values.
template <JsonTree V>
std::optional<MediaDolbyVisionInfo> jellyfinDolbyVision(const V &stream)
{
    // Unlike the Plex record there is no single presence member to ask, so everything is read
    // first and the result dropped if it stayed empty. One value, such as a title alone, is enough
    // to keep it.
    MediaDolbyVisionInfo dv;
    dv.profile = intMember(stream, "DvProfile");
    dv.level = intMember(stream, "DvLevel");
    // The major number decides: 1 and 0 give "1.0", 2 without a minor gives "2.0", and a minor
    // without a major gives no version.
    if (const std::optional<int> major = intMember(stream, "DvVersionMajor"))
        dv.version = QString::number(*major) + QLatin1Char('.')
                + QString::number(intMember(stream, "DvVersionMinor").value_or(0));
    dv.blSignalCompatibilityId = intMember(stream, "DvBlSignalCompatibilityId");
    dv.blPresent = flagMember(stream, "BlPresentFlag");
    dv.elPresent = flagMember(stream, "ElPresentFlag");
    dv.rpuPresent = flagMember(stream, "RpuPresentFlag");
    dv.title = streamText(stream, "VideoDoViTitle");
    if (!dv.profile && !dv.level && !dv.version && !dv.blSignalCompatibilityId && !dv.blPresent && !dv.elPresent
        && !dv.rpuPresent && !dv.title)
        return std::nullopt;
    return dv;
}

} // namespace

template <JsonTree V>
MediaStreamDetails jellyfinStreamDetails(const V &stream, int ordinal)
{
    MediaStreamDetails d;
    // Comes first and may throw on a malformed type, so nothing else is read from such a record.
    d.kind = jellyfinStreamKind(stream);
    // No fallback here, unlike in parseJellyfinStreamFields: a missing Index stays absent, and the
    // position is held in ordinal alone.
    d.index = intMember(stream, "Index");
    d.ordinal = ordinal;
    d.title = streamText(stream, "Title");
    d.displayTitle = streamText(stream, "DisplayTitle");
    d.codec = streamText(stream, "Codec");
    d.codecId = streamText(stream, "CodecTag");
    d.profile = streamText(stream, "Profile");
    d.level = intMember(stream, "Level");
    d.language = streamText(stream, "DisplayLanguage");
    d.languageCode = streamText(stream, "Language");
    // The same fallback as for tracks, but a blank DisplayLanguage also gives way to the code,
    // since streamText reports it as absent.
    if (!d.language)
        d.language = d.languageCode;
    // The Plex bitrate goes into this field as read, while this one passes through
    // bitrateKbpsFromBps first.
    d.bitrate = bitrateKbpsFromBps(plex_json::int64Member(stream, "BitRate"));
    d.isDefault = flagMember(stream, "IsDefault");
    d.forced = flagMember(stream, "IsForced");
    d.external = flagMember(stream, "IsExternal");
    d.hearingImpaired = flagMember(stream, "IsHearingImpaired");
    d.width = intMember(stream, "Width");
    d.height = intMember(stream, "Height");
    d.frameRate = plex_json::realMember(stream, "RealFrameRate");
    if (!d.frameRate)
        d.frameRate = plex_json::realMember(stream, "AverageFrameRate");
    d.interlaced = flagMember(stream, "IsInterlaced");
    // The reverse of the Plex path, which derives the flag from the text. Presence is tested
    // before the value: false gives "progressive", and an absent flag leaves the scan type unset
    // too.
    if (d.interlaced)
        d.scanType = *d.interlaced ? QStringLiteral("interlaced") : QStringLiteral("progressive");
    d.bitDepth = intMember(stream, "BitDepth");
    d.refFrames = intMember(stream, "RefFrames");
    d.pixelFormat = streamText(stream, "PixelFormat");
    d.colorSpace = streamText(stream, "ColorSpace");
    d.colorRange = streamText(stream, "ColorRange");
    d.colorPrimaries = streamText(stream, "ColorPrimaries");
    d.colorTransfer = streamText(stream, "ColorTransfer");
    d.aspectRatio = streamText(stream, "AspectRatio");
    d.anamorphic = flagMember(stream, "IsAnamorphic");
    // The range is worked out from the record itself and does not use d.dolbyVision, so unlike in
    // plexStreamDetails the order of these two steps is free.
    d.videoRange = d.kind == MediaStreamKind::video ? jellyfinVideoRange(stream) : MediaVideoRange::unknown;
    d.hdr10PlusPresent = flagMember(stream, "Hdr10PlusPresentFlag");
    d.dolbyVision = jellyfinDolbyVision(stream);
    d.isAvc = flagMember(stream, "IsAVC");
    d.nalLengthSize = intMember(stream, "NalLengthSize");
    d.comment = streamText(stream, "Comment");
    d.rotation = intMember(stream, "Rotation");
    d.path = streamText(stream, "Path");
    d.timeBase = streamText(stream, "TimeBase");
    d.channels = intMember(stream, "Channels");
    d.audioChannelLayout = streamText(stream, "ChannelLayout");
    d.samplingRate = intMember(stream, "SampleRate");
    d.audioSpatialFormat = streamText(stream, "AudioSpatialFormat");
    d.isTextSubtitleStream = flagMember(stream, "IsTextSubtitleStream");
    d.supportsExternalStream = flagMember(stream, "SupportsExternalStream");
    d.score = intMember(stream, "Score");
    // Stored for any kind of stream, whereas toSubtitleTrack passes the URL on only for external
    // subtitles.
    d.key = streamText(stream, "DeliveryUrl");
    return d;
}

// Attachments have no type to check and no required member: a record with none of these values
// gives an empty attachment instead of a failure.
template <JsonTree V>
MediaFileAttachment jellyfinAttachment(const V &attachment)
{
    MediaFileAttachment a;
    a.index = intMember(attachment, "Index");
    a.fileName = streamText(attachment, "FileName");
    a.mimeType = streamText(attachment, "MimeType");
    a.codec = streamText(attachment, "Codec");
    if (!a.codec)
        a.codec = streamText(attachment, "CodecTag");
    return a;
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed here. A new public template needs its own line in the list.
// parseJellyfinStreamFields appears twice because it also accepts a record's JellyfinStreamSlots.
#define ZORVAN_FILE_INFO_INSTANTIATE(V)                                                                                \
    template std::optional<FileInfoStreamType> PlexFileInfoStreamReader::typeOf<V>(const V &);                         \
    template MediaAudioTrack PlexFileInfoStreamReader::toAudioTrack<V>(const V &, int);                                \
    template MediaSubtitleTrack PlexFileInfoStreamReader::toSubtitleTrack<V>(const V &, int);                          \
    template MediaStreamKind plexStreamKind<V>(const V &);                                                             \
    template MediaStreamDetails plexStreamDetails<V>(const V &, int);                                                  \
    template JellyfinStreamFields parseJellyfinStreamFields<V>(const V &, int);                                        \
    template JellyfinStreamFields parseJellyfinStreamFields<JellyfinStreamSlots<V>>(const JellyfinStreamSlots<V> &,    \
                                                                                    int);                              \
    template MediaStreamKind jellyfinStreamKind<V>(const V &);                                                         \
    template std::optional<FileInfoStreamType> JellyfinFileInfoStreamReader::typeOf<V>(const V &);                     \
    template MediaAudioTrack JellyfinFileInfoStreamReader::toAudioTrack<V>(const V &, int);                            \
    template MediaSubtitleTrack JellyfinFileInfoStreamReader::toSubtitleTrack<V>(const V &, int);                      \
    template MediaStreamDetails jellyfinStreamDetails<V>(const V &, int);                                              \
    template MediaFileAttachment jellyfinAttachment<V>(const V &);
// Once for each JSON tree type the callers can pass; using a further type would fail at link time
// until it is added here.
ZORVAN_FILE_INFO_INSTANTIATE(Json)
ZORVAN_FILE_INFO_INSTANTIATE(JsonValue)
#undef ZORVAN_FILE_INFO_INSTANTIATE

} // namespace zorvan
