/*
 * Holds file details as nested plain data: versions contain parts, and parts contain streams,
 * which may carry Dolby Vision details. Const methods work out display text from the fields on
 * each call, so a changed field needs no refresh. An absent optional means the value is not known,
 * which is different from false or 0. No code here keeps related fields in step, so whoever fills
 * the model must set them consistently.
 */
#pragma once

#include "app/media/items/media_stream.h"
#include "app/utils/enum_traits.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The technical details of an item's files, as the file-information sheet shows
// them. Both backends fill the same model; every field is optional unless said
// otherwise, because servers report different subsets.

namespace zorvan {

// `unknown` is an ordinary enumerator, so a field of this type needs no optional around it. A new
// range also needs a case in videoRangeLabel(), or it gets no label.
ZORVAN_ENUM(MediaVideoRange, sdr, hdr, hdr10, hdr10Plus, hlg, dolbyVision, dolbyVisionHdr10, dolbyVisionHlg, unknown)

// "SDR", "HDR10+", "Dolby Vision (HLG)", ...; nullopt for unknown.
std::optional<QString> videoRangeLabel(MediaVideoRange range);

// "<h>h <m>m <s>s", "<m>m <s>s" or "<s>s"; nullopt for nullopt.
std::optional<QString> formatMediaDuration(std::optional<qint64> ms);

// Only the profile, the compatibility id and the title feed profileFormatted(); the other fields
// are plain data for readers.
struct MediaDolbyVisionInfo
{
    std::optional<int> profile;
    std::optional<int> level;
    std::optional<QString> version; // "<major>.<minor>"
    std::optional<int> blSignalCompatibilityId;
    std::optional<bool> blPresent;
    std::optional<bool> elPresent;
    std::optional<bool> rpuPresent;
    std::optional<QString> title; // the server's own description

    // "Profile 8.1" (localized): the profile and its base-layer compatibility
    // id, the profile alone without one (or at 0); `title` without a profile.
    std::optional<QString> profileFormatted(const i18n::Translations &texts) const;
};

// Video, audio and subtitle fields sit side by side in one type, and `kind` tells the streams
// apart. Nothing ties a field to a kind, so test the optional itself before reading it.
struct MediaStreamDetails
{
    // identity
    MediaStreamKind kind = MediaStreamKind::unknown;
    std::optional<QString> id;
    std::optional<int> index;
    // headline() falls back on this as "#2" when its name fields are blank, so streams left at the
    // default would all read "#1".
    int ordinal = 1; // 1-based among the streams of its kind in the part
    // description
    std::optional<QString> title;
    std::optional<QString> displayTitle;
    std::optional<QString> codec;
    std::optional<QString> codecId;
    std::optional<QString> profile;
    std::optional<int> level;
    std::optional<QString> language;
    std::optional<QString> languageCode;
    // flags
    std::optional<bool> isDefault;
    std::optional<bool> forced;
    std::optional<bool> selected;
    std::optional<bool> external;
    std::optional<bool> hearingImpaired;
    std::optional<bool> dub;
    std::optional<bool> original;
    // rate
    std::optional<qint64> bitrate; // kbps
    // video geometry
    std::optional<int> width;
    std::optional<int> height;
    // Kept apart from `width`: codedResolutionFormatted() needs both coded values and does not
    // fall back on the display size.
    std::optional<int> codedWidth;
    std::optional<int> codedHeight;
    // Numeric here, unlike the text in MediaFileVersion::videoFrameRate, so only this one goes
    // through frameRateFormatted().
    std::optional<double> frameRate;
    std::optional<QString> scanType;
    std::optional<bool> interlaced;
    std::optional<int> bitDepth;
    std::optional<int> refFrames;
    std::optional<QString> pixelFormat;
    std::optional<QString> aspectRatio;
    std::optional<QString> pixelAspectRatio;
    std::optional<bool> anamorphic;
    std::optional<int> rotation;
    // colour
    std::optional<QString> colorSpace;
    std::optional<QString> colorRange;
    std::optional<QString> colorPrimaries;
    std::optional<QString> colorTransfer;
    std::optional<QString> chromaSubsampling;
    std::optional<QString> chromaLocation;
    MediaVideoRange videoRange = MediaVideoRange::unknown;
    // Independent of `videoRange`: setting one does not change the other.
    std::optional<bool> hdr10PlusPresent;
    std::optional<MediaDolbyVisionInfo> dolbyVision;
    // codec internals
    std::optional<bool> isAvc;
    std::optional<int> nalLengthSize;
    std::optional<bool> hasScalingMatrix;
    std::optional<QString> streamIdentifier;
    std::optional<bool> headerCompression;
    std::optional<QString> timeBase;
    // audio
    std::optional<int> channels;
    // An empty layout is treated like an absent one by channelsFormatted().
    std::optional<QString> audioChannelLayout;
    std::optional<int> samplingRate; // hertz
    // Absent, empty and "none" in any letter case all mean that the audio is not spatial.
    std::optional<QString> audioSpatialFormat;
    // subtitles
    std::optional<bool> isTextSubtitleStream;
    std::optional<bool> supportsExternalStream;
    std::optional<QString> format;
    std::optional<QString> providerTitle;
    std::optional<int> score;
    std::optional<bool> descriptions;
    std::optional<bool> transient;
    // locations
    std::optional<QString> key;
    std::optional<QString> sourceKey;
    std::optional<QString> path;
    std::optional<QString> comment;

    // Returns a plain string because the ordinal is there when every name is blank.
    QString headline() const;
    std::optional<QString> resolutionFormatted() const;
    std::optional<QString> codedResolutionFormatted() const;
    std::optional<QString> frameRateFormatted() const;
    std::optional<QString> bitDepthFormatted() const;
    std::optional<QString> sampleRateFormatted() const;
    std::optional<QString> channelsFormatted() const;
    std::optional<QString> bitrateFormatted() const;
    // False covers both an unknown format and one given as "none"; read `audioSpatialFormat` to
    // tell them apart.
    bool isSpatialAudio() const;
    std::optional<QString> spatialFormatLabel() const;
};

// Attachments belong to a version as a whole, not to one of its parts.
struct MediaFileAttachment
{
    std::optional<int> index;
    std::optional<QString> fileName;
    std::optional<QString> mimeType;
    std::optional<QString> codec;
};

// One file of a version. Stream ordinals count within a part, so they can repeat across the parts
// of one version.
struct MediaFilePart
{
    std::optional<QString> id;
    std::optional<QString> file;
    std::optional<qint64> size; // bytes
    std::optional<QString> container;
    // Separate from the version's own duration, which durationFormatted() uses without adding up
    // the parts.
    std::optional<qint64> durationMs;
    std::optional<bool> optimizedForStreaming;
    std::optional<bool> has64bitOffsets;
    std::optional<bool> hasThumbnail;
    std::optional<QString> indexes;
    std::optional<int> packetLength;
    std::optional<int> failureBifResultCode;
    std::optional<int> failureBifRetryCount;
    std::optional<bool> exists;
    std::optional<bool> accessible;
    std::optional<QString> key;
    QList<MediaStreamDetails> streams;

    std::optional<QString> fileSizeFormatted() const;
    // The last segment of the path (split on backslashes when it has any).
    std::optional<QString> fileName() const;
};

// Carries its own summary of size, bitrate and codecs. The formatters here read those fields and
// not the streams, so changing a stream leaves the version's text as it was.
struct MediaFileVersion
{
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> container;
    std::optional<qint64> bitrate; // kbps
    std::optional<qint64> durationMs;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<double> aspectRatio;
    // Fallback text for resolutionFormatted(), used when the width or the height is missing.
    std::optional<QString> videoResolution;
    std::optional<QString> videoCodec;
    std::optional<QString> videoProfile;
    std::optional<QString> videoFrameRate;
    std::optional<QString> audioCodec;
    std::optional<QString> audioProfile;
    std::optional<int> audioChannels;
    std::optional<bool> optimizedForStreaming;
    std::optional<bool> has64bitOffsets;
    std::optional<QString> protocol;
    std::optional<QString> videoType;
    std::optional<bool> isRemote;
    std::optional<bool> isInfiniteStream;
    std::optional<bool> supportsDirectPlay;
    std::optional<bool> supportsDirectStream;
    std::optional<bool> supportsTranscoding;
    std::optional<QString> eTag;
    std::optional<int> defaultAudioStreamIndex;
    std::optional<int> defaultSubtitleStreamIndex;
    std::optional<QString> sourceType;
    std::optional<bool> isOptimizedVersion;
    std::optional<QString> target;
    std::optional<QDateTime> deletedAt;
    std::optional<QString> timestamp;
    std::optional<int> displayOffset;
    QList<MediaFilePart> parts;
    QList<MediaFileAttachment> attachments;

    std::optional<QString> durationFormatted() const { return formatMediaDuration(durationMs); }
    // Gives 0 with no parts or no known sizes, a case that totalFileSizeFormatted() turns into
    // nullopt.
    qint64 totalFileSize() const;
    std::optional<QString> totalFileSizeFormatted() const;
    std::optional<QString> resolutionFormatted() const;
    std::optional<QString> aspectRatioFormatted() const;
    std::optional<QString> bitrateFormatted() const;
};

// A default-constructed object starts with an empty list, so the code that builds it must add a
// version to keep the rule below.
struct MediaFileInfo
{
    QList<MediaFileVersion> versions; // never empty
};

} // namespace zorvan
