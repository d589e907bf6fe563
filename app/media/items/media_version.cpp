/*
 * Turns a version's optional fields into display text, a line count and a signature, and uses that
 * signature to find the version again in a list whose order or ids have changed. signature()
 * writes the three-piece format that findMatchingIndex() splits, so the two have to change
 * together. Fields may be absent throughout, and each function decides for itself what stands in
 * for a gap. Bitrate conversion and the reading of ratings from JSON are separate from that flow.
 */
#include "app/media/items/media_version.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/media/items/codec_utils.h"
#include "app/utils/errors.h"
#include "app/utils/text/optional_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// Absent and empty text become the same key piece, so the two compare as equal in signatures and
// matching.
QString lowerOrEmpty(const std::optional<QString> &t)
{
    return t ? t->toLower() : QString();
}

} // namespace

QString resolutionLabel(const QString &word)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    const QString t = word.trimmed();
    return digits.match(t).hasMatch() ? t + QLatin1Char('p') : t.toUpper();
}

QString MediaVersion::signature() const
{
    // "1080", "H264" and "MKV" give "1080:h264:mkv". Both colons are written even for absent
    // fields, so a version without any of the three gives "::", which still splits into three
    // pieces.
    return lowerOrEmpty(videoResolution) + QLatin1Char(':') + lowerOrEmpty(videoCodec) + QLatin1Char(':')
            + lowerOrEmpty(container);
}

QString MediaVersion::displayLabel(const i18n::Translations &texts) const
{
    QStringList pieces;
    // The resolution word wins over the height: with "4k" and a height of 1600 the label says
    // "4K".
    if (nonEmpty(videoResolution))
        pieces << resolutionLabel(*videoResolution);
    else if (height)
        pieces << QString::number(*height) + QLatin1Char('p');
    if (nonEmpty(videoCodec))
        pieces << CodecUtils::formatVideoCodec(*videoCodec);
    if (nonEmpty(container))
        pieces << container->toUpper();

    // The word for unknown stands in when there are no pieces, so that a bitrate in parentheses
    // has something to follow.
    QString text = pieces.isEmpty() ? texts.common()->unknown() : pieces.join(QLatin1Char(' '));
    const bool withBitrate = bitrate && *bitrate > 0;
    if (withBitrate)
        text += QStringLiteral(" (") + ByteFormatter::formatBitrate(*bitrate) + QLatin1Char(')');

    if (!nonEmpty(name))
        return text;
    // A name alone is enough here; without this return the word for unknown would be appended to
    // it.
    if (pieces.isEmpty() && !withBitrate)
        return *name;
    return *name + QStringLiteral(" \u00B7 ") + text;
}

std::optional<int> MediaVersion::resolutionHeight() const
{
    // A height of zero or below counts as absent and leaves the decision to the resolution word.
    if (height && *height > 0)
        return height;
    const QString word = videoResolution ? videoResolution->trimmed().toLower() : QString();
    if (word.isEmpty())
        return std::nullopt;
    if (word == u"sd")
        return 480;
    if (word == u"hd")
        return 720;
    if (word == u"4k")
        return 2160;
    if (word == u"8k")
        return 4320;
    bool ok = false;
    // The whole word has to be a number: "1080" gives 1080, while "1080p" fails to parse and gives
    // nullopt.
    const int lines = word.toInt(&ok);
    return ok ? std::optional<int>(lines) : std::nullopt;
}

bool MediaVersion::isPlayable() const
{
    // std::any_of is false for an empty list, so a version without parts needs its own test to
    // count as playable.
    return parts.isEmpty()
            || std::any_of(parts.cbegin(), parts.cend(), [](const MediaPart &p) { return p.isPlayable(); });
}

std::optional<int> MediaVersion::findMatchingIndex(const QList<MediaVersion> &versions, const QStringList &signatures)
{
    if (versions.isEmpty() || signatures.isEmpty())
        return std::nullopt;

    struct Wanted
    {
        QString resolution;
        QString codec;
        QString whole;
    };
    QList<Wanted> wanted;
    for (const QString &sig : signatures) {
        const QStringList pieces = sig.split(QLatin1Char(':'));
        // Text that does not split into exactly three pieces is skipped, so a malformed signature
        // cannot match in the looser passes either.
        if (pieces.size() == 3)
            wanted.append({pieces[0], pieces[1], sig});
    }

    // Signatures form the outer loop, so an earlier signature beats an earlier position: if the
    // first one fits version 2 and the second fits version 0, the result is 2.
    const auto firstMatch = [&](auto &&matches) -> std::optional<int> {
        for (const Wanted &w : wanted) {
            for (qsizetype i = 0; i < versions.size(); ++i) {
                if (matches(versions[i], w))
                    return int(i);
            }
        }
        return std::nullopt;
    };
    // Each pass tries all signatures before the next, looser pass starts. An exact match for the
    // last signature therefore beats a match on resolution and codec for the first.
    if (auto i = firstMatch([](const MediaVersion &v, const Wanted &w) { return v.signature() == w.whole; }))
        return i;
    if (auto i = firstMatch([](const MediaVersion &v, const Wanted &w) {
            return lowerOrEmpty(v.videoResolution) == w.resolution && lowerOrEmpty(v.videoCodec) == w.codec;
        }))
        return i;
    return firstMatch(
            [](const MediaVersion &v, const Wanted &w) { return lowerOrEmpty(v.videoResolution) == w.resolution; });
}

std::optional<qint64> bitrateKbpsFromBps(std::optional<qint64> bitsPerSecond)
{
    if (!bitsPerSecond || *bitsPerSecond <= 0)
        return std::nullopt;
    // Integer rounding, halves away from zero, without going through a double.
    return (*bitsPerSecond + 500) / 1000;
}

std::optional<MediaRatingSource> MediaRatingSource::fromJson(const Json &map)
{
    if (!map.is_object())
        throw TypeError(QStringLiteral("MediaRatingSource: expected an object"));
    const auto member = [&](const char *key) -> const Json * {
        // A JSON null is treated like a missing key. The pointer refers into `map`, so no text is
        // copied until the result is built.
        const auto it = map.find(key);
        return it == map.end() || it->is_null() ? nullptr : &*it;
    };
    const Json *source = member("source");
    const Json *value = member("value");
    const Json *votes = member("votes");
    if (source && !source->is_string())
        throw TypeError(QStringLiteral("MediaRatingSource: \"source\" is not a text"));
    if (value && !value->is_number())
        throw TypeError(QStringLiteral("MediaRatingSource: \"value\" is not a number"));
    if (votes && !votes->is_number_integer())
        throw TypeError(QStringLiteral("MediaRatingSource: \"votes\" is not an integer"));
    // This comes after the type checks, so "votes" of the wrong type throws even when "source" or
    // "value" is missing.
    if (!source || !value)
        return std::nullopt;
    MediaRatingSource out{QString::fromStdString(source->get<std::string>()), value->get<double>(), std::nullopt};
    if (votes)
        out.votes = int(votes->get<qint64>());
    return out;
}

} // namespace zorvan
