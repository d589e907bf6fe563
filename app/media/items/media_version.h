#pragma once

#include "app/media/items/field_table.h"
#include "app/media/items/media_stream.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// One media file of a version.
struct MediaPart
{
    QString id;
    std::optional<QString> streamPath;
    std::optional<QString> file; // path on the server's disk
    std::optional<qint64> sizeBytes;
    std::optional<QString> container;
    std::optional<qint64> durationMs;
    std::optional<bool> accessible; // false: the server cannot reach the file
    std::optional<bool> exists; // false: the file is missing
    QList<MediaStream> streams; // not written to JSON

    // Playable unless `accessible` or `exists` is false (absent flags count as playable).
    bool isPlayable() const { return accessible != false && exists != false; }

    Json toJson() const { return fieldsToJson(*this); }
    QString toString() const { return fieldsToString(*this, u"MediaPart"); }

    static constexpr auto fields = std::make_tuple(
            field("id", &MediaPart::id), field("streamPath", &MediaPart::streamPath), field("file", &MediaPart::file),
            field("sizeBytes", &MediaPart::sizeBytes), field("container", &MediaPart::container),
            field("durationMs", &MediaPart::durationMs), field("accessible", &MediaPart::accessible),
            field("exists", &MediaPart::exists), textOnlyField("streams", &MediaPart::streams));
};

// One playable version of an item (a 4K and a 1080p copy are two versions).
struct MediaVersion
{
    QString id;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> videoResolution; // '1080', 'sd', 'hd', '4k', '8k'
    std::optional<QString> videoCodec;
    std::optional<qint64> bitrate; // kilobits per second
    std::optional<QString> container;
    QList<MediaPart> parts; // in play order; may be empty
    std::optional<QString> name;

    // "<resolution>:<codec>:<container>", absent pieces empty, lower-cased.
    QString signature() const;
    // The line that names the version in pickers: '1080p H.264 MKV (8.0 Mbps)'.
    QString displayLabel(const i18n::Translations &texts) const;
    // Number of lines for ranking: `height` above 0, else from the resolution word.
    std::optional<int> resolutionHeight() const;
    // True without parts, else when any part is playable.
    bool isPlayable() const;

    // Index of the version that best matches one of the remembered signatures
    // (in the order they were added): exact, then resolution and codec, then
    // resolution alone.
    static std::optional<int> findMatchingIndex(const QList<MediaVersion> &versions, const QStringList &signatures);

    Json toJson() const { return fieldsToJson(*this); }
    QString toString() const { return fieldsToString(*this, u"MediaVersion"); }

    static constexpr auto fields = std::make_tuple(
            field("id", &MediaVersion::id), field("width", &MediaVersion::width),
            field("height", &MediaVersion::height), field("videoResolution", &MediaVersion::videoResolution),
            field("videoCodec", &MediaVersion::videoCodec), field("bitrate", &MediaVersion::bitrate),
            field("container", &MediaVersion::container), field("parts", &MediaVersion::parts),
            field("name", &MediaVersion::name));
};

// The label of a resolution word: digits get a "p" ('1080p'), others upper-cased ('4K').
QString resolutionLabel(const QString &word);

// Bits per second (as Jellyfin and Emby report them) to whole kilobits per
// second, halves away from zero; absent, zero or negative input gives nullopt.
std::optional<qint64> bitrateKbpsFromBps(std::optional<qint64> bitsPerSecond);

// One person of the cast or crew.
struct MediaRole
{
    std::optional<QString> id;
    QString tag; // the person's name
    std::optional<QString> role;
    std::optional<QString> thumbPath;

    Json toJson() const { return fieldsToJson(*this); }
    QString toString() const { return fieldsToString(*this, u"MediaRole"); }

    static constexpr auto fields =
            std::make_tuple(field("id", &MediaRole::id), field("tag", &MediaRole::tag), field("role", &MediaRole::role),
                            field("thumbPath", &MediaRole::thumbPath));
};

// One external rating.
struct MediaRatingSource
{
    QString source;
    double value = 0;
    std::optional<int> votes;

    // nullopt when "source" or "value" is missing; TypeError when a present
    // "source" is not text, "value" not a number or "votes" not an integer.
    static std::optional<MediaRatingSource> fromJson(const Json &map);

    Json toJson() const { return fieldsToJson(*this); }
    QString toString() const { return fieldsToString(*this, u"MediaRatingSource"); }
    friend bool operator==(const MediaRatingSource &, const MediaRatingSource &) = default;

    static constexpr auto fields =
            std::make_tuple(field("source", &MediaRatingSource::source), field("value", &MediaRatingSource::value),
                            field("votes", &MediaRatingSource::votes));
};

} // namespace zorvan
