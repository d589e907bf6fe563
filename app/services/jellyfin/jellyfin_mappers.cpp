/*
 * Turns the JSON records of a Jellyfin or Emby server into the app's media items, versions,
 * streams, libraries and hubs. fillMediaItem() does the main work: it walks a record once into
 * member slots, then reads them with strict readers, which fail the record on a wrong JSON type,
 * or lenient ones, which treat it as absent. It passes media sources on to sourceStreams() and
 * sourceToVersion(), in that order, and image tags to ImagePaths. Given an absolutizer, image
 * paths come out as full URLs with the access token; without one they stay relative to the server.
 */
#include "app/services/jellyfin/jellyfin_mappers.h"

#include "app/media/items/external_ids.h"
#include "app/media/items/media_quality_labels.h"
#include "app/media/items/server_id.h"
#include "app/services/jellyfin/jellyfin_display_metadata.h"
#include "app/services/playback/file_info_parser.h"
#include "app/services/services_log.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/errors.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/jellyfin_time.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/member_slots.h"
#include "app/utils/text/optional_text.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace zorvan {

namespace {

// A path or URL made a piece at a time in a buffer that is reused, then
// copied out once at its size: the pieces are written straight in, without
// the checks and conversions of a QString growing piece by piece.
class PathText
{
public:
    void clear() { m_chars.clear(); }
    PathText &operator+=(QLatin1String text)
    {
        // The old size is kept because resize() may move the text to the heap once it outgrows the
        // 256 characters held inline; the write pointer is therefore taken after the resize.
        const qsizetype at = m_chars.size();
        m_chars.resize(at + text.size());
        char16_t *out = m_chars.data() + at;
        // The step through uchar matters where char is signed: the byte 0xE9 would otherwise widen
        // to 0xFFE9 instead of 0x00E9.
        for (const char c : text)
            *out++ = char16_t(uchar(c));
        return *this;
    }
    PathText &operator+=(QLatin1Char c)
    {
        m_chars.append(char16_t(c.unicode()));
        return *this;
    }
    PathText &operator+=(const QString &text)
    {
        // A QChar holds exactly one char16_t, so the units of the text are copied over as they
        // stand.
        m_chars.append(reinterpret_cast<const char16_t *>(text.constData()), text.size());
        return *this;
    }
    // The view points into the buffer and is stale after the next append or clear(), so a caller
    // copies it out first.
    QStringView view() const { return QStringView(m_chars.constData(), m_chars.size()); }

private:
    QVarLengthArray<char16_t, 256> m_chars;
};

template <typename Out>
void appendUriComponent(Out &out, const QString &text);

// `n` in decimal at the end of `out`.
template <typename Out>
void appendNumber(Out &out, int n)
{
    // Room for the longest int: "-2147483648" takes 11 characters. The digits are written
    // backwards from the end, so `at` is the start of the text when the loop is done.
    char digits[12];
    char *end = digits + sizeof digits;
    char *at = end;
    // The sign is removed in unsigned arithmetic because the lowest int has no positive
    // counterpart: for -2147483648 this gives 0 - 2147483648 = 2147483648, modulo 2^32.
    unsigned magnitude = n < 0 ? 0u - unsigned(n) : unsigned(n);
    // The body runs at least once, so 0 still gives a digit. For 407 it writes 7, then 0, then 4,
    // from right to left.
    do {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (n < 0)
        *--at = '-';
    out += QLatin1String(at, qsizetype(end - at));
}

// QString::number(n). The numbers of stream indexes below 64 are texts over
// static data, as literals are: a copy touches no shared count, so threads
// mapping rows side by side do not pass one count's cache line between them.
QString numberText(int n)
{
    constexpr int kMade = 64;
    // Two places a number: its digits, or its one digit and an unused place.
    constexpr std::size_t kPlaces = 2 * kMade;
    static constexpr std::array<char16_t, kPlaces> kDigits = [] {
        std::array<char16_t, kPlaces> digits{};
        for (int i = 0; i < kMade; ++i) {
            // Number i owns the places 2 * i and 2 * i + 1: 42 puts '4' at 84 and '2' at 85, while
            // 7 puts '7' at 14 and leaves 15 unused.
            digits[std::size_t(2 * i)] = char16_t(u'0' + (i < 10 ? i : i / 10));
            digits[std::size_t(2 * i + 1)] = i < 10 ? u'\0' : char16_t(u'0' + i % 10);
        }
        return digits;
    }();
    if (n < 0 || n >= kMade)
        return QString::number(n);
    // fromRawData() refers to the characters without copying them, which holds only because the
    // table is static. The text must be used by its size: after "42" comes the '4' of 43, not a
    // terminator.
    return QString::fromRawData(reinterpret_cast<const QChar *>(kDigits.data() + 2 * n), n < 10 ? 1 : 2);
}

// jellyfinImagePath(itemId, type, index, tag) at the end of `out`.
template <typename Out, typename Type>
void appendImagePath(Out &out, const QString &itemId, const Type &type, std::optional<int> index,
                     const std::optional<QString> &tag)
{
    // Item "a1", type "Backdrop", index 2 and tag "t9" give "/Items/a1/Images/Backdrop/2?tag=t9".
    // Id and tag are encoded but the type is not, so it has to be a plain word. An empty tag
    // counts as none.
    out += QLatin1String("/Items/");
    appendUriComponent(out, itemId);
    out += QLatin1String("/Images/");
    out += type;
    if (index) {
        out += QLatin1Char('/');
        appendNumber(out, *index);
    }
    if (tag && !tag->isEmpty()) {
        out += QLatin1String("?tag=");
        appendUriComponent(out, *tag);
    }
}

// The image paths of one record as applyTo() leaves them, each made in one
// piece.
class ImagePaths
{
public:
    // With a null absolutizer the paths stay relative. The pointer is only borrowed, so the
    // absolutizer must outlive this object.
    explicit ImagePaths(const JellyfinImageAbsolutizer *absolutizer) : m_absolutizer(absolutizer) {}

    std::optional<QString> operator()(const QString &itemId, QLatin1String type, std::optional<int> index,
                                      const std::optional<QString> &tag) const
    {
        // An empty id is the one case that gives none; callers that have checked the id therefore
        // dereference the result without a test.
        if (itemId.isEmpty())
            return std::nullopt;
        // The path is made here, then copied out at its size.
        PathText &scratch = m_scratch;
        scratch.clear();
        const QString *base = m_absolutizer ? m_absolutizer->imageBase() : nullptr;
        if (m_absolutizer && !base) {
            // A base URL with a query or fragment of its own: the general road.
            appendImagePath(scratch, itemId, type, index, tag);
            return m_absolutizer->absolutize(scratch.view().toString());
        }
        if (base)
            scratch += *base;
        appendImagePath(scratch, itemId, type, index, tag);
        if (base) {
            // An image path carries no "#", no "&" and at most its "?tag="
            // query: the token's pair is simply appended, which is what the
            // general road makes of it.
            scratch += tag && !tag->isEmpty() ? QLatin1Char('&') : QLatin1Char('?');
            // With a tag the result reads BASE/Items/a1/Images/Primary?tag=t9&api_key=TOKEN;
            // without one the token's pair opens the query itself, after a "?".
            scratch += m_absolutizer->tokenPair();
        }
        // toString() makes a text of its own, so the next path may overwrite the buffer.
        return scratch.view().toString();
    }

private:
    const JellyfinImageAbsolutizer *m_absolutizer;
    // The const call operator writes here, so one object must not be used from two threads at
    // once; fillMediaItem() makes its own for each record.
    mutable PathText m_scratch; // reused by every path made
};

QString keyName(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

// Since this never returns, a strict reader may use its value right after the check. The error is
// not caught in fillMediaItem() or mapRows(), so one wrong member ends the mapping of a whole
// list.
[[noreturn]] void wrongType(std::string_view key, const char *expected)
{
    throw TypeError(QStringLiteral("Jellyfin item key ") + keyName(key) + QStringLiteral(" is not ")
                    + QLatin1String(expected));
}

// Strict readers: absent or null gives none, another JSON type fails the record.
template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<QString> strictText(const R &record, std::string_view key)
{
    const auto &value = json_view::member(record, key);
    if (json_view::isNull(value))
        return std::nullopt;
    std::optional<QString> text = json_view::text(value);
    if (!text)
        wrongType(key, "a text");
    return text;
}

// strictText as the UTF-8 of the text, for texts only looked at.
template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<std::string_view> strictUtf8(const R &record, std::string_view key)
{
    // The result is a view that owns no text: keep it no longer than the record it was read from.
    const auto &value = json_view::member(record, key);
    if (json_view::isNull(value))
        return std::nullopt;
    const std::optional<std::string_view> text = json_view::utf8(value);
    if (!text)
        wrongType(key, "a text");
    return text;
}

template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<int> strictInt(const R &record, std::string_view key)
{
    const auto &value = json_view::member(record, key);
    if (json_view::isNull(value))
        return std::nullopt;
    const std::optional<qint64> n = json_view::integer(value);
    if (!n)
        wrongType(key, "an integer");
    return int(*n);
}

template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<bool> strictBool(const R &record, std::string_view key)
{
    const auto &value = json_view::member(record, key);
    if (json_view::isNull(value))
        return std::nullopt;
    const std::optional<bool> flag = json_view::boolean(value);
    if (!flag)
        wrongType(key, "a boolean");
    return flag;
}

template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<double> strictNumber(const R &record, std::string_view key)
{
    const auto &value = json_view::member(record, key);
    if (json_view::isNull(value))
        return std::nullopt;
    const std::optional<double> n = json_view::number(value);
    if (!n)
        wrongType(key, "a number");
    return n;
}

// A lenient count; negative counts are absent.
template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<int> countOf(const R &record, std::string_view key)
{
    const std::optional<qint64> n = json_view::flexibleInt(json_view::member(record, key));
    // A count of -1 becomes none and not 0, which lets a caller fall back on another member, as
    // the leaf count does on "ChildCount".
    if (!n || *n < 0)
        return std::nullopt;
    return int(*n);
}

template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<int> lenientInt(const R &record, std::string_view key)
{
    const std::optional<qint64> n = json_view::flexibleInt(json_view::member(record, key));
    if (!n)
        return std::nullopt;
    return int(*n);
}

// Keeps all 64 bits: a file of more than 2147483647 bytes has a size that does not fit the int of
// lenientInt().
template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<qint64> lenientInt64(const R &record, std::string_view key)
{
    return json_view::flexibleInt(json_view::member(record, key));
}

// A lenient text: a text value, none for anything else.
template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<QString> lenientText(const R &record, std::string_view key)
{
    return json_view::text(json_view::member(record, key));
}

// The text elements of a list; none when the value is not a list.
template <JsonTree V>
std::optional<QStringList> textList(const V &value)
{
    // None and an empty list mean different things: none is no list at all, empty is a list
    // without a text in it. Elements that are not texts are passed over, so "a", 5, "b" gives "a"
    // and "b".
    if (!json_view::isList(value))
        return std::nullopt;
    QStringList texts;
    texts.reserve(json_view::size(value));
    json_view::forEachElement(value, [&](const V &element) {
        if (std::optional<QString> text = json_view::text(element))
            texts << std::move(*text);
    });
    return texts;
}

// The list texts; when they give nothing, the trimmed non-blank Names of the
// objects in `itemsKey`; when both give nothing, the first result.
template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<QStringList> namesWithItemsFallback(const R &record, std::string_view listKey, std::string_view itemsKey)
{
    // With an empty "Genres" list and "GenreItems" named " Drama " and "", the answer is just
    // "Drama". If the items give no name either, an empty list stays an empty list and a missing
    // one stays none.
    std::optional<QStringList> plain = textList(json_view::member(record, listKey));
    if (plain && !plain->isEmpty())
        return plain;
    QStringList names;
    json_view::forEachElement(json_view::member(record, itemsKey), [&](const V &element) {
        if (!json_view::isObject(element))
            return;
        if (std::optional<QString> name = json_view::text(json_view::member(element, "Name"))) {
            *name = std::as_const(*name).trimmed();
            if (!name->isEmpty())
                names << std::move(*name);
        }
    });
    if (!names.isEmpty())
        return names;
    return plain;
}

// The first element counts whatever its type, null included, so callers check what they got. The
// walk goes on to the end of the list; the test of `first` keeps later elements from replacing it.
template <JsonTree V>
std::optional<V> firstElement(const V &list)
{
    std::optional<V> first;
    if (!json_view::isList(list))
        return first;
    json_view::forEachElement(list, [&](const V &element) {
        if (!first)
            first = element;
    });
    return first;
}

// Unlike firstElement(), this passes over elements that are not objects: for a text followed by an
// object it answers the object.
template <JsonTree V>
std::optional<V> firstObject(const V &list)
{
    std::optional<V> first;
    if (!json_view::isList(list))
        return first;
    json_view::forEachElement(list, [&](const V &element) {
        if (!first && json_view::isObject(element))
            first = element;
    });
    return first;
}

// "/Items/<id>/Images/Backdrop/<i>?tag=<tag>" for each first occurrence of a
// non-empty tag, i its position in the list as received.
template <JsonTree V>
QStringList backdropPaths(const ImagePaths &images, const QString &itemId, const V &tags)
{
    QStringList paths;
    if (itemId.isEmpty() || !json_view::isList(tags))
        return paths;
    // A handful of tags is the rule: they are compared in a short list, and
    // only a long one is hashed.
    constexpr qsizetype kListed = 16;
    QVarLengthArray<QString, kListed> listed;
    QSet<QString> hashed;
    int position = 0;
    json_view::forEachElement(tags, [&](const V &element) {
        // The position is counted before the checks, so a skipped element still uses one up: the
        // tags "a", "", "a", "b" give the indexes 0 and 3. Counting only the kept ones would make
        // "b" point at the wrong image.
        const int i = position++;
        std::optional<QString> tag = json_view::text(element);
        if (!tag || tag->isEmpty() || listed.contains(*tag) || hashed.contains(*tag))
            return;
        // The first 16 distinct tags go into the list and later ones into the set. A tag is in one
        // of the two at most, which is why the check above asks both.
        if (listed.size() < kListed)
            listed.append(*tag);
        else
            hashed.insert(*tag);
        paths << *images(itemId, QLatin1String("Backdrop"), i, tag);
    });
    return paths;
}

// A parent's backdrops, the same for every row below it.
template <typename R, JsonTree V = RecordTreeOf<R>>
QStringList parentBackdropPaths(const R &record, const ImagePaths &images)
{
    const QString parentBackdropId = nonEmptyOrNone(lenientText(record, "ParentBackdropItemId")).value_or(QString());
    if (!parentBackdropId.isEmpty()) {
        QStringList paths =
                backdropPaths(images, parentBackdropId, json_view::member(record, "ParentBackdropImageTags"));
        // A parent that is named without a usable tag still gets one path, to its backdrop 0, as
        // the tag is an optional part of an image path.
        if (paths.isEmpty())
            paths << *images(parentBackdropId, QLatin1String("Backdrop"), 0, std::nullopt);
        return paths;
    }
    // Reached only when the record names no parent backdrop item. The series then stands in with
    // its backdrop 0, again without a tag.
    if (const std::optional<QString> seriesId = nonEmptyOrNone(lenientText(record, "SeriesId")))
        return {*images(*seriesId, QLatin1String("Backdrop"), 0, std::nullopt)};
    return {};
}

template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<QList<MediaRatingSource>> ratingSources(const R &record)
{
    QList<MediaRatingSource> sources;
    const std::optional<double> community = json_view::flexibleDouble(json_view::member(record, "CommunityRating"));
    // A value outside 0 to 10 is dropped and not clamped, so 11 gives no audience rating. When
    // neither rating is usable the answer is none, not an empty list.
    if (community && std::isfinite(*community) && *community >= 0 && *community <= 10)
        sources << MediaRatingSource{QStringLiteral("audience"), *community, std::nullopt};
    const std::optional<double> critic = json_view::flexibleDouble(json_view::member(record, "CriticRating"));
    // The critic rating comes on a scale of 100 and is divided by 10 to match the audience's
    // scale: 87 is stored as 8.7.
    if (critic && std::isfinite(*critic) && *critic >= 0 && *critic <= 100)
        sources << MediaRatingSource{QStringLiteral("rottenTomatoesCritic"), *critic / 10, std::nullopt};
    if (sources.isEmpty())
        return std::nullopt;
    return sources;
}

// The people of one record sorted by what they did, each list in the order of the record.
// fillMediaItem() moves the lists into the item, where an empty one becomes none.
struct People
{
    QList<MediaRole> cast;
    QStringList directors;
    QStringList writers;
    QStringList producers;
};

// The members of a person the mapper reads, found in one walk.
constexpr MemberNames
        kPersonMembers(std::to_array<std::string_view>({"Id", "Name", "PrimaryImageTag", "Role", "Type"}));

template <typename R, JsonTree V = RecordTreeOf<R>>
People people(const R &record, const ImagePaths &images)
{
    People out;
    const auto &list = json_view::member(record, "People");
    json_view::forEachElement(list, [&](const V &value) {
        if (!json_view::isObject(value))
            return;
        const MemberSlots<V, kPersonMembers.size()> person(value, kPersonMembers);
        // The type is compared in exact case. A missing type, or one that is not a text, becomes
        // the empty text, matches none of the names below and so drops the person.
        const std::string_view type = json_view::utf8(json_view::member(person, "Type")).value_or(std::string_view());
        // An actor without a name stays in the cast with an empty tag, and one without an id stays
        // without a picture.
        if (type == "Actor" || type == "GuestStar") {
            MediaRole role;
            role.id = lenientText(person, "Id");
            role.tag = lenientText(person, "Name").value_or(QString());
            role.role = lenientText(person, "Role");
            if (role.id)
                role.thumbPath = images(*role.id, QLatin1String("Primary"), std::nullopt,
                                        lenientText(person, "PrimaryImageTag"));
            // Reserved at the first actor, so a record without one allocates nothing here. The
            // size of the whole list is an upper bound, since it counts the crew too.
            if (out.cast.isEmpty())
                out.cast.reserve(json_view::size(list));
            out.cast.append(std::move(role));
            return;
        }
        QStringList *names = type == "Director" ? &out.directors
                : type == "Writer"              ? &out.writers
                : type == "Producer"            ? &out.producers
                                                : nullptr;
        // Null means a type that the item has no list for; such a person is left out.
        if (!names)
            return;
        if (std::optional<QString> name = lenientText(person, "Name"))
            names->append(std::move(*name));
    });
    return out;
}

// Lets an item tell "nothing known" from a list: callers move their list in and get none back when
// it has no elements.
template <typename T>
std::optional<T> unlessEmpty(T list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

// The members of a media source the version readers ask for, found in one
// walk over the source.
constexpr MemberNames kSourceMembers(std::to_array<std::string_view>({"Bitrate", "Container", "DefaultAudioStreamIndex",
                                                                      "DefaultSubtitleStreamIndex", "Height", "Id",
                                                                      "MediaStreams", "Name", "Path", "RunTimeTicks",
                                                                      "Size", "Width"}));
template <JsonTree V>
using SourceSlots = MemberSlots<V, kSourceMembers.size()>;

// What a version reads of the first stream record of its source whose
// "Type" is "video" (any case), as jellyfinFirstVideoStream() finds it.
template <JsonTree V>
struct FirstVideoRecord
{
    // While this is none, both sizes are unset too. The code that finds the record fills all three
    // together and does not replace them for a later video stream.
    std::optional<V> record;
    std::optional<int> width;
    std::optional<int> height;
};

// `firstVideo`, when given, is filled as the streams are read.
template <typename R, JsonTree V = RecordTreeOf<R>>
QList<MediaStream> sourceStreams(const R &fields, const V &source, FirstVideoRecord<V> *firstVideo = nullptr);
// `firstVideo`: the source's first video record, already found (null: found here).
template <typename R, JsonTree V = RecordTreeOf<R>>
MediaVersion sourceToVersion(const R &source, const std::optional<QString> &name, const QString &partId,
                             const QString &streamPath, const QString &versionId, const JellyfinVersionOptions &options,
                             const FirstVideoRecord<V> *firstVideo = nullptr);

// `itemId` is the item's own id and `itemIdUtf8` its text in the record:
// a source's id is mostly the same, and then shares the item's.
template <typename R, JsonTree V = RecordTreeOf<R>>
std::optional<QList<MediaVersion>> versions(const R &record, std::string_view itemIdUtf8, const QString &itemId)
{
    QList<MediaVersion> out;
    const auto &sources = json_view::member(record, "MediaSources");
    json_view::forEachElement(sources, [&](const V &source) {
        if (!json_view::isObject(source))
            return;
        const SourceSlots<V> fields(source, kSourceMembers);
        const auto &idValue = json_view::member(fields, "Id");
        const std::optional<std::string_view> idUtf8 = json_view::utf8(idValue);
        // When the ids match, the item's QString is shared instead of a new one being decoded.
        // `itemIdUtf8` is not empty here, because fillMediaItem() refuses such items, so an empty
        // source id goes to nonEmptyOrNone() and the source is skipped below.
        const std::optional<QString> id = idUtf8 && *idUtf8 == itemIdUtf8 ? std::optional<QString>(itemId)
                                                                          : nonEmptyOrNone(json_view::text(idValue));
        if (!id)
            return;
        JellyfinVersionOptions options;
        options.includePartDuration = true;
        // With this set, a source whose video streams were all skipped as malformed gets no width
        // and height, even when the source states them itself.
        options.requireParsedVideoStreamForDimensions = true;
        FirstVideoRecord<V> firstVideo;
        // Must come before the call of sourceToVersion(), which reads both the parsed streams and
        // `firstVideo`.
        options.streams = sourceStreams(fields, source, &firstVideo);
        QString streamPath;
        // 15 is the length of the fixed parts: 8 for "/Videos/" and 7 for "/stream". The text is
        // thus made with one allocation.
        streamPath.reserve(15 + id->size());
        streamPath += QLatin1String("/Videos/");
        streamPath += *id;
        streamPath += QLatin1String("/stream");
        if (out.isEmpty())
            out.reserve(json_view::size(sources));
        // The source's id serves as the id of the part and of the version alike, and also names
        // the stream path.
        out.append(sourceToVersion(fields, lenientText(fields, "Name"), *id, streamPath, *id, options, &firstVideo));
    });
    return unlessEmpty(std::move(out));
}

// The query of a path or URL without its "api_key" pairs, then the token.
QString withTokenInRebuiltQuery(const QString &url, const QString &tokenPair);

// The token is encoded here, once, so the functions that add the pair to a query can append it as
// it stands.
QString tokenPairOf(const QString &token)
{
    return QStringLiteral("api_key=") + QString::fromLatin1(encodeUriComponent(token));
}

// `url` with `tokenPair` ("api_key=<token>") as its only "api_key" pair.
QString withTokenInQuery(QString url, const QString &tokenPair)
{
    // The common case, an image path with a tag at most: the pair is appended
    // to the query as it stands, which is what the rebuild below makes of it.
    const qsizetype queryAt = url.indexOf(QLatin1Char('?'));
    // A coarse test: an "api_key" anywhere, even inside a tag, sends the URL to the rebuild. That
    // does no harm to the tag, because the rebuild compares whole names. A fragment needs the
    // rebuild as well, since the pair has to go in front of it.
    if (!url.contains(QLatin1Char('#')) && !url.contains(QLatin1String("api_key"))) {
        // No query, or an empty one: "/a" and "/a?" both become "/a?api_key=TOKEN", the second
        // without another "?".
        if (queryAt < 0 || queryAt == url.size() - 1) {
            if (queryAt < 0)
                url += QLatin1Char('?');
            url += tokenPair;
            return url;
        }
        const QStringView query = QStringView(url).mid(queryAt + 1);
        // Empty pairs have to be dropped, and only the rebuild does that: a query such as
        // "x=1&&y=2" or "x=1&" must not take the short way.
        if (!query.startsWith(QLatin1Char('&')) && !query.endsWith(QLatin1Char('&'))
            && !query.contains(QLatin1String("&&"))) {
            url += QLatin1Char('&');
            url += tokenPair;
            return url;
        }
    }
    return withTokenInRebuiltQuery(url, tokenPair);
}

// Every pair of the query but "api_key", empty ones dropped, then the token's.
QString withTokenInRebuiltQuery(const QString &url, const QString &tokenPair)
{
    // The fragment is cut off first, so that a "?" behind the "#" is not taken for the start of
    // the query, and is put back at the very end.
    const qsizetype fragmentAt = url.indexOf(QLatin1Char('#'));
    const QString fragment = fragmentAt >= 0 ? url.mid(fragmentAt) : QString();
    const QString body = fragmentAt >= 0 ? url.left(fragmentAt) : url;
    const qsizetype queryAt = body.indexOf(QLatin1Char('?'));
    const QString base = queryAt >= 0 ? body.left(queryAt) : body;
    QStringList pairs;
    if (queryAt >= 0) {
        for (const QString &pair : body.mid(queryAt + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            // This is the part before the first "=", or the whole pair when it has none, so a bare
            // "api_key" is dropped too. "/a?x=1&api_key=old&y=2#f" becomes
            // "/a?x=1&y=2&api_key=TOKEN#f".
            const QString name = pair.section(QLatin1Char('='), 0, 0);
            if (name != QLatin1String("api_key"))
                pairs << pair;
        }
    }
    pairs << tokenPair;
    return base + QLatin1Char('?') + pairs.join(QLatin1Char('&')) + fragment;
}

// `text` as a URI component at the end of `out`: ids and tags are mostly
// letters and digits, which stand for themselves.
template <typename Out>
void appendUriComponent(Out &out, const QString &text)
{
    // These must be characters that encodeUriComponent() leaves alone; one too many here and the
    // short way would give a different text than the encoder. An empty text counts as plain and
    // adds nothing.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
                || u == u'.' || u == u'_' || u == u'~' || u == u'!' || u == u'*' || u == u'\'' || u == u'('
                || u == u')';
    });
    if (plain)
        out += text;
    else
        out += QLatin1String(encodeUriComponent(text));
}

bool isHttpUrl(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

// ---- images

std::optional<QString> jellyfinImagePath(const QString &itemId, const QString &type, std::optional<int> index,
                                         const std::optional<QString> &tag)
{
    if (itemId.isEmpty())
        return std::nullopt;
    QString path;
    // The fixed texts "/Items/", "/Images/" and "?tag=" take 7 + 8 + 5 = 20 characters, which
    // leaves 4 for a slash and an index of up to three digits. It is an estimate: if encoding
    // makes an id or tag longer, the text simply grows.
    path.reserve(24 + itemId.size() + type.size() + (tag ? tag->size() : 0));
    appendImagePath(path, itemId, type, index, tag);
    return path;
}

JellyfinImageAbsolutizer::JellyfinImageAbsolutizer(QString baseUrl, QString accessToken, QStringList ownOrigins)
    : m_baseUrl(std::move(baseUrl)), m_tokenPair(tokenPairOf(accessToken)), m_ownOrigins(std::move(ownOrigins))
{
    // Reads the member, as the parameter has been moved from. One trailing slash goes, because
    // server paths begin with one and the joined URL would otherwise have two.
    m_base = m_baseUrl.endsWith(QLatin1Char('/')) ? m_baseUrl.chopped(1) : m_baseUrl;
    // False for a base with a query or fragment of its own. A path put behind such a base lands
    // inside that query or fragment, so the separator before the token cannot be chosen from the
    // image tag alone.
    m_plainBase = !m_base.contains(QLatin1Char('?')) && !m_base.contains(QLatin1Char('#'));
    // The server's own address joins the list that withApiKey() checks, so it counts even when the
    // caller gave no other origins.
    m_ownOrigins.prepend(m_baseUrl);
}

QUrl JellyfinImageAbsolutizer::joinUri(const QString &baseUrl, const QString &path)
{
    const QUrl parsed(path);
    // A path that is already absolute wins and the base is ignored. Otherwise exactly one slash
    // stands between the two: "BASE/" and "x" give "BASE/x", and so do "BASE" and "/x".
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return parsed;
    QString base = baseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
}

bool JellyfinImageAbsolutizer::sameOrigin(const QUrl &url, const QStringList &baseUrls)
{
    // The qualified name reaches the free function; a plain sameOrigin() would find this member
    // first.
    return std::any_of(baseUrls.cbegin(), baseUrls.cend(),
                       [&url](const QString &baseUrl) { return zorvan::sameOrigin(url, QUrl(baseUrl.trimmed())); });
}

QString JellyfinImageAbsolutizer::absolutize(const QString &path) const
{
    // An absolute http or https address comes back as it is and without the token, since it may
    // belong to another host. Adding the token to such an address is left to withApiKey(), which
    // checks the origin.
    if (path.isEmpty() || isHttpUrl(path))
        return path;
    // A scheme begins with a letter: a path from "/" needs no parsing.
    if (!path.startsWith(QLatin1Char('/'))) {
        const QUrl parsed(path);
        // The empty text means "drop this path": the overload for optional paths turns it into
        // none, and applyTo() removes it from its lists. A relative path such as "covers/a.jpg"
        // has no scheme and goes on to be joined.
        if (parsed.isValid() && !parsed.scheme().isEmpty())
            return QString(); // another scheme: not a server's resource, never opened
    }
    // Made once at its final size: the query's separator and the token fit.
    QString joined;
    joined.reserve(m_base.size() + path.size() + m_tokenPair.size() + 2);
    joined += m_base;
    if (!path.startsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    joined += path;
    return withTokenInQuery(std::move(joined), m_tokenPair);
}

std::optional<QString> JellyfinImageAbsolutizer::absolutize(const std::optional<QString> &path) const
{
    if (!path)
        return std::nullopt;
    QString url = absolutize(*path);
    // Tells a refused path from one that was empty to begin with: the refused one becomes none,
    // the empty one stays an empty text.
    if (url.isEmpty() && !path->isEmpty())
        return std::nullopt;
    return url;
}

QString JellyfinImageAbsolutizer::withApiKey(const QString &url) const
{
    if (url.isEmpty())
        return url;
    // Without an http scheme there is no origin to compare. Such a path is joined to the server's
    // base, which adds the token on the way.
    if (!isHttpUrl(url))
        return absolutize(url);
    // The token opens the user's account, so it goes only to the server's own origins; an address
    // elsewhere, such as a poster on another host, is returned unchanged.
    if (!sameOrigin(QUrl(url), m_ownOrigins))
        return url;
    return withTokenInQuery(url, m_tokenPair);
}

JellyfinMediaItem JellyfinImageAbsolutizer::applyTo(JellyfinMediaItem item) const
{
    // Paths that are already http or https pass through unchanged, so applying this a second time
    // does not add the token again.
    const auto absolutizeIn = [this](std::optional<QString> &path) { path = absolutize(path); };
    absolutizeIn(item.thumbPath);
    absolutizeIn(item.clearLogoPath);
    absolutizeIn(item.backgroundSquarePath);
    absolutizeIn(item.parentThumbPath);
    absolutizeIn(item.grandparentThumbPath);
    const auto absolutizeAll = [this](std::optional<QStringList> &paths) {
        if (paths) {
            for (QString &path : *paths)
                path = absolutize(path);
            // Refused paths are empty by now and have to go before first() is read below, or an
            // empty text could become the art path.
            paths->removeIf([](const QString &path) { return path.isEmpty(); });
        }
    };
    absolutizeAll(item.backdropPaths);
    absolutizeAll(item.grandparentBackdropPaths);
    // The art path repeats the first backdrop, so it is taken from the finished list. The item's
    // own art path is converted only when no backdrop is left. The grandparent's art follows the
    // same rule.
    if (item.backdropPaths && !item.backdropPaths->isEmpty())
        item.artPath = item.backdropPaths->first();
    else
        absolutizeIn(item.artPath);
    if (item.grandparentBackdropPaths && !item.grandparentBackdropPaths->isEmpty())
        item.grandparentArtPath = item.grandparentBackdropPaths->first();
    else
        absolutizeIn(item.grandparentArtPath);
    if (item.roles) {
        for (MediaRole &role : *item.roles)
            absolutizeIn(role.thumbPath);
    }
    return item;
}

std::optional<QString> jellyfinUserImageUrl(const QString &baseUrl, const std::optional<QString> &primaryImageTag,
                                            const QString &userId, MediaBrowserDialect dialect)
{
    if (baseUrl.isEmpty() || userId.isEmpty() || !primaryImageTag || primaryImageTag->isEmpty())
        return std::nullopt;
    // The dialects name the user in different places: Emby in the path,
    // "/Users/ID/Images/Primary", with a size limit of 480 in the query; Jellyfin in the query of
    // "/UserImage". No token is added in either case.
    const bool emby = dialect == MediaBrowserDialect::emby;
    QUrl url = JellyfinImageAbsolutizer::joinUri(baseUrl,
                                                 emby ? QStringLiteral("/Users/")
                                                                 + QString::fromLatin1(encodeUriComponent(userId))
                                                                 + QStringLiteral("/Images/Primary")
                                                      : QStringLiteral("/UserImage"));
    const QueryParameters query = emby
            ? QueryParameters{{QStringLiteral("tag"), *primaryImageTag},
                              {QStringLiteral("maxWidth"), QStringLiteral("480")},
                              {QStringLiteral("maxHeight"), QStringLiteral("480")}}
            : QueryParameters{{QStringLiteral("userId"), userId}, {QStringLiteral("tag"), *primaryImageTag}};
    // StrictMode takes the query as text that is already encoded and repairs nothing in it;
    // FullyEncoded then keeps the percent escapes in the result instead of decoding some of them
    // for display.
    url.setQuery(QString::fromLatin1(encodeQueryParameters(query)), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

// ---- streams and versions

namespace {

// Whether a stream's "Type" is "video" in some ASCII case; no other text
// (none outside ASCII) equals it without case.
bool jellyfinIsVideoType(std::optional<std::string_view> type)
{
    return type && QLatin1String(type->data(), qsizetype(type->size())).compare(u"video", Qt::CaseInsensitive) == 0;
}

} // namespace

// Uses the same test as sourceStreams() does when it fills `firstVideo`. sourceToVersion() works
// with either result, so the two have to agree on which record is the first video stream.
template <JsonTree V>
std::optional<V> jellyfinFirstVideoStream(const V &streams)
{
    std::optional<V> first;
    json_view::forEachElement(streams, [&](const V &stream) {
        if (first || !json_view::isObject(stream))
            return;
        const std::optional<std::string_view> type = json_view::utf8(json_view::member(stream, "Type"));
        if (jellyfinIsVideoType(type))
            first = stream;
    });
    return first;
}

namespace {

// `fields` is the source or its SourceSlots; `source` the source itself.
template <typename R, JsonTree V>
QList<MediaStream> sourceStreams(const R &fields, const V &source, FirstVideoRecord<V> *firstVideo)
{
    // Read before the walk because they apply to every stream of the source; none when the source
    // does not name a default.
    const std::optional<int> defaultAudio = lenientInt(fields, "DefaultAudioStreamIndex");
    const std::optional<int> defaultSubtitle = lenientInt(fields, "DefaultSubtitleStreamIndex");
    QList<MediaStream> streams;
    const auto &list = json_view::member(fields, "MediaStreams");
    json_view::forEachElement(list, [&](const V &record) {
        if (!json_view::isObject(record))
            return;
        if (streams.isEmpty())
            streams.reserve(json_view::size(list));
        const JellyfinStreamSlots<V> members(record, kJellyfinStreamMembers);
        // Noted before the stream is parsed. A first video record that turns out malformed is left
        // out of the streams but still counts here, so the version can take its codec from it.
        if (firstVideo && !firstVideo->record) {
            const std::optional<std::string_view> type = json_view::utf8(json_view::member(members, "Type"));
            if (jellyfinIsVideoType(type)) {
                firstVideo->record = record;
                firstVideo->width = lenientInt(members, "Width");
                firstVideo->height = lenientInt(members, "Height");
            }
        }
        JellyfinStreamFields f;
        try {
            // The second argument is the number of streams kept so far, so records that were
            // skipped do not count in it.
            f = parseJellyfinStreamFields(members, int(streams.size()));
        } catch (const TypeError &) {
            // A stream of unexpected member kinds is left out, not the item.
            appLogger(lcServers())
                    .warning(QStringLiteral("Skipping malformed Jellyfin stream metadata"),
                             errorText(std::current_exception()));
            return;
        }
        // Made where the list keeps it.
        MediaStream &stream = streams.emplaceBack();
        // A stream of another type stays in the list and keeps the default kind.
        if (f.type == u"video")
            stream.kind = MediaStreamKind::video;
        else if (f.type == u"audio")
            stream.kind = MediaStreamKind::audio;
        else if (f.type == u"subtitle")
            stream.kind = MediaStreamKind::subtitle;
        stream.index = f.index;
        stream.id = numberText(f.index);
        stream.codec = std::move(f.codec);
        stream.language = std::move(f.language);
        stream.languageCode = std::move(f.languageCode);
        stream.title = std::move(f.title);
        stream.displayTitle = std::move(f.displayTitle);
        // A default named by the source overrides the stream's own flag: with
        // "DefaultAudioStreamIndex" 2, audio stream 1 is not the default even if it is flagged so.
        // Video streams, and sources that name no default, go by the flag.
        if (stream.kind == MediaStreamKind::audio && defaultAudio)
            stream.isDefault = f.index == *defaultAudio;
        else if (stream.kind == MediaStreamKind::subtitle && defaultSubtitle)
            stream.isDefault = f.index == *defaultSubtitle;
        else
            stream.isDefault = f.isDefault;
        stream.channels = f.channels;
        stream.frameRate = f.frameRate;
        if (stream.kind == MediaStreamKind::video) {
            stream.isDolbyVision = jellyfinVideoStreamIsDolbyVision(members);
            // Dolby Vision counts as HDR by itself, so the second test runs only for streams that
            // are not Dolby Vision. The order of these lines matters, as this one reads the flag
            // set just before.
            stream.isHdr = stream.isDolbyVision || jellyfinVideoStreamIsHdrBesidesDolbyVision(source, members);
            if (stream.isDolbyVision)
                stream.doviProfile = jellyfinDolbyVisionProfile(members);
        }
        stream.forced = f.isForced;
        // Without this flag the key stays unset, even when the server sent a delivery URL for the
        // stream.
        if (f.isExternalFlag)
            stream.key = std::move(f.deliveryUrl);
    });
    return streams;
}

} // namespace

template <JsonTree V>
QList<MediaStream> jellyfinSourceStreams(const V &source)
{
    // The source stands in for its own slots here: the members are then looked up in the record
    // itself, and the result is the same.
    return sourceStreams(source, source);
}

namespace {

// `source` is the source or its SourceSlots.
template <typename R, JsonTree V>
MediaVersion sourceToVersion(const R &source, const std::optional<QString> &name, const QString &partId,
                             const QString &streamPath, const QString &versionId, const JellyfinVersionOptions &options,
                             const FirstVideoRecord<V> *firstVideo)
{
    FirstVideoRecord<V> found;
    // versions() brings the record along from sourceStreams(); other callers leave it out and it
    // is searched for here. `found` is declared outside this block so that the pointer to it stays
    // valid to the end of the function.
    if (!firstVideo) {
        found.record = jellyfinFirstVideoStream(json_view::member(source, "MediaStreams"));
        if (found.record) {
            found.width = lenientInt(*found.record, "Width");
            found.height = lenientInt(*found.record, "Height");
        }
        firstVideo = &found;
    }
    const std::optional<V> &videoRecord = firstVideo->record;
    const MediaStream *parsedVideo = nullptr;
    // This may be a later stream than the one in `videoRecord`: when the first video record was
    // malformed, it is missing from options.streams and the next video stream is picked.
    for (const MediaStream &stream : options.streams) {
        if (stream.kind == MediaStreamKind::video) {
            parsedVideo = &stream;
            break;
        }
    }
    std::optional<int> width = lenientInt(source, "Width");
    std::optional<int> height = lenientInt(source, "Height");
    // Each side falls back on its own: a source with a height of 1080 and no width keeps its
    // height and takes the width from the video record.
    if (!width)
        width = firstVideo->width;
    if (!height)
        height = firstVideo->height;
    MediaVersion version;
    version.id = versionId;
    // Without the option the sizes are taken as they are; with it they need a parsed video stream
    // to vouch for them.
    if (!options.requireParsedVideoStreamForDimensions || parsedVideo) {
        version.width = width;
        version.height = height;
    }
    // Made from the local sizes and not from the version's, so a version whose width and height
    // were held back above can still carry a resolution label.
    version.videoResolution = resolutionLabelFromDimensions(width, height);
    // The parsed codec goes first. The raw record helps out when its stream was skipped, when the
    // stream has no codec, or when the caller passed no streams.
    if (parsedVideo && parsedVideo->codec)
        version.videoCodec = parsedVideo->codec;
    else if (videoRecord)
        version.videoCodec = lenientText(*videoRecord, "Codec");
    // Bits per second become kilobits, rounded to the nearest: 4500600 gives 4501. Zero and
    // negative rates leave the field unset.
    if (const std::optional<qint64> bitrate = lenientInt64(source, "Bitrate"); bitrate && *bitrate > 0)
        version.bitrate = qint64(std::llround(double(*bitrate) / 1000.0));
    version.container = lenientText(source, "Container");
    MediaPart part;
    part.id = partId;
    part.streamPath = streamPath;
    part.file = lenientText(source, "Path");
    part.sizeBytes = lenientInt64(source, "Size");
    part.container = version.container;
    if (options.includePartDuration)
        part.durationMs = jellyfinTicksToMs(json_view::member(source, "RunTimeTicks"));
    // The options are const, so the list cannot be moved out; QList shares its data, and this
    // copies no streams.
    part.streams = options.streams;
    version.parts.reserve(1);
    version.parts.append(std::move(part));
    version.name = name;
    return version;
}

} // namespace

template <JsonTree V>
MediaVersion jellyfinMediaSourceToVersion(const V &source, const std::optional<QString> &name, const QString &partId,
                                          const QString &streamPath, const QString &versionId,
                                          const JellyfinVersionOptions &options)
{
    // No first video record is passed, so it is searched for in `source`. The parsed streams are
    // not made here: options.streams must already hold them, for example from
    // jellyfinSourceStreams(), or the part has none.
    return sourceToVersion(source, name, partId, streamPath, versionId, options);
}

// ---- items

// The members of an item record the mapper reads.
constexpr MemberNames kItemMembers(std::to_array<std::string_view>({"Album",
                                                                    "AlbumArtist",
                                                                    "AlbumArtists",
                                                                    "AlbumId",
                                                                    "AlbumPrimaryImageTag",
                                                                    "Artists",
                                                                    "BackdropImageTags",
                                                                    "ChildCount",
                                                                    "CommunityRating",
                                                                    "CriticRating",
                                                                    "DateCreated",
                                                                    "DateLastSaved",
                                                                    "DateModified",
                                                                    "GenreItems",
                                                                    "Genres",
                                                                    "Id",
                                                                    "ImageTags",
                                                                    "IndexNumber",
                                                                    "IsFolder",
                                                                    "MediaSources",
                                                                    "Name",
                                                                    "OfficialRating",
                                                                    "OriginalTitle",
                                                                    "Overview",
                                                                    "ParentBackdropImageTags",
                                                                    "ParentBackdropItemId",
                                                                    "ParentId",
                                                                    "ParentIndexNumber",
                                                                    "ParentLogoImageTag",
                                                                    "ParentLogoItemId",
                                                                    "People",
                                                                    "PlaylistItemId",
                                                                    "PreferredMetadataLanguage",
                                                                    "PremiereDate",
                                                                    "ProductionLocations",
                                                                    "ProductionYear",
                                                                    "ProviderIds",
                                                                    "RecursiveItemCount",
                                                                    "RunTimeTicks",
                                                                    "SeasonId",
                                                                    "SeasonName",
                                                                    "SeasonPrimaryImageTag",
                                                                    "SeriesId",
                                                                    "SeriesName",
                                                                    "SeriesPrimaryImageTag",
                                                                    "SortName",
                                                                    "Studios",
                                                                    "TagItems",
                                                                    "Taglines",
                                                                    "Tags",
                                                                    "Type",
                                                                    "UserData"}));

namespace {

// The members of an item's user data the mapper reads.
constexpr MemberNames kUserDataMembers(std::to_array<std::string_view>(
        {"IsFavorite", "LastPlayedDate", "PlayCount", "PlaybackPositionTicks", "Played", "UnplayedItemCount"}));

// Sets the fields of `item`, a fresh item, from `record` as
// JellyfinMappers::mediaItem() reads it; false, with `item` untouched, for a
// record that maps to none. The item is filled where it is kept: an item is
// large, and every move of it is a walk over all of its fields.
template <JsonTree V>
bool fillMediaItem(JellyfinMediaItem &item, const V &record, const JellyfinImageAbsolutizer *absolutizer,
                   MediaBrowserDialect dialect, const QString &serverId, const QString &serverName)
{
    // Every key read from `fields` below is named in kItemMembers; a member that is newly read has
    // to be added there too.
    const MemberSlots<V, kItemMembers.size()> fields(record, kItemMembers);
    // The id is read first because a missing or empty one must end the function before the item is
    // touched. An id that is neither a text nor null throws instead.
    const std::optional<std::string_view> idUtf8 = strictUtf8(fields, "Id");
    if (!idUtf8 || idUtf8->empty())
        return false;
    const QString id = QString::fromUtf8(idUtf8->data(), qsizetype(idUtf8->size()));
    // Refuses a blank machine id before anything is built.
    const ServerId server(serverId);
    // Image paths are made absolute as they are made.
    const ImagePaths images(absolutizer);

    item.dialect = dialect;
    item.id = id;
    const std::optional<std::string_view> type = strictUtf8(fields, "Type");
    const std::optional<bool> isFolder = strictBool(fields, "IsFolder");
    // A record without a type is a folder only if it says so itself; a record with a type goes by
    // that alone. Comparing the optional with true makes a missing flag count as false.
    item.kind = !type && isFolder == true ? MediaKind::folder : mediaKindFromUtf8(type);
    const bool isTrack = item.kind == MediaKind::track;
    const bool isAlbum = item.kind == MediaKind::album;
    item.guid = id;

    if (const auto &providerIds = json_view::member(fields, "ProviderIds"); json_view::isObject(providerIds)) {
        // As the text of ExternalIds' tmdb id reads as an int.
        const std::optional<qint64> tmdb = ExternalIds::jellyfinTmdbNumber(providerIds);
        // A number that does not fit an int is left out and not cut down: 3000000000 gives no tmdb
        // id.
        if (tmdb && *tmdb >= std::numeric_limits<int>::min() && *tmdb <= std::numeric_limits<int>::max())
            item.tmdbId = int(*tmdb);
    }
    item.title = strictText(fields, "Name");
    item.titleSort = strictText(fields, "SortName");
    item.summary = strictText(fields, "Overview");
    // Only the first tagline is looked at: if it is not a text, the item has none, even when a
    // later one is.
    if (const std::optional<V> tagline = firstElement(json_view::member(fields, "Taglines")))
        item.tagline = json_view::text(*tagline);

    const std::optional<QString> albumArtist = strictText(fields, "AlbumArtist");
    item.originalTitle = strictText(fields, "OriginalTitle");
    // Without an original title the artists take its place, joined as "A, B". They are left out
    // when they only repeat the album artist: artist "A" with album artist "A" sets nothing, while
    // no album artist at all counts as different.
    if (!item.originalTitle) {
        const std::optional<QStringList> artists = textList(json_view::member(fields, "Artists"));
        if (artists && !artists->isEmpty()) {
            const QString joined = artists->join(QStringLiteral(", "));
            if (joined != albumArtist)
                item.originalTitle = joined;
        }
    }
    if (const std::optional<V> studio = firstElement(json_view::member(fields, "Studios")); studio) {
        // An element that is not an object is passed over, but a "Name" of the wrong type inside
        // an object fails the record.
        if (json_view::isObject(*studio))
            item.studio = strictText(*studio, "Name");
    }
    item.year = strictInt(fields, "ProductionYear");
    const std::optional<std::string_view> premiere = strictUtf8(fields, "PremiereDate");
    if (const std::optional<std::string_view> ymd = jellyfinUtf8IsoYmdPart(premiere))
        item.originallyAvailableAt = QString::fromUtf8(ymd->data(), qsizetype(ymd->size()));
    item.contentRating = strictText(fields, "OfficialRating");

    const std::optional<QString> seasonId = strictText(fields, "SeasonId");
    const std::optional<QString> albumId = strictText(fields, "AlbumId");
    const std::optional<QString> seriesId = strictText(fields, "SeriesId");
    const std::optional<V> firstAlbumArtist = firstObject(json_view::member(fields, "AlbumArtists"));
    const std::optional<QString> firstAlbumArtistId =
            firstAlbumArtist ? lenientText(*firstAlbumArtist, "Id") : std::optional<QString>();

    // The first id that is present decides. An episode with season "s1" and parent folder "f9"
    // gets "s1"; for an album the first album artist comes before the folder. Present includes an
    // empty text, which also stops the search.
    if (seasonId)
        item.parentId = seasonId;
    else if (albumId)
        item.parentId = albumId;
    else if (isAlbum && firstAlbumArtistId)
        item.parentId = firstAlbumArtistId;
    else
        item.parentId = strictText(fields, "ParentId");

    const std::optional<QString> seasonName = strictText(fields, "SeasonName");
    const std::optional<QString> album = strictText(fields, "Album");
    // The title is chosen in the same order as the id but by the names alone. If a server sends a
    // season's id without its name, id and title come from different levels.
    if (seasonName)
        item.parentTitle = seasonName;
    else if (album)
        item.parentTitle = album;
    else if (isAlbum)
        item.parentTitle = albumArtist;

    // Made once here because a track may use it twice: as the picture of its parent and, further
    // down, as its own when it has none. For other kinds it stays none.
    std::optional<QString> albumImage;
    if (isTrack && albumId && !albumId->isEmpty())
        albumImage =
                images(*albumId, QLatin1String("Primary"), std::nullopt, strictText(fields, "AlbumPrimaryImageTag"));
    // A season gets a path even when no tag was sent; the path then just lacks its query for the
    // tag. The album picture is used only when the record names no season.
    if (seasonId)
        item.parentThumbPath =
                images(*seasonId, QLatin1String("Primary"), std::nullopt, strictText(fields, "SeasonPrimaryImageTag"));
    else
        item.parentThumbPath = albumImage;
    item.parentIndex = strictInt(fields, "ParentIndexNumber");
    item.index = strictInt(fields, "IndexNumber");

    // Two levels up stands the series when the record names one, and for a track its first album
    // artist. Other kinds without a series have no grandparent.
    if (seriesId)
        item.grandparentId = seriesId;
    else if (isTrack)
        item.grandparentId = firstAlbumArtistId;
    const std::optional<QString> seriesName = strictText(fields, "SeriesName");
    if (seriesName)
        item.grandparentTitle = seriesName;
    else if (isTrack)
        item.grandparentTitle = albumArtist;
    if (seriesId)
        item.grandparentThumbPath =
                images(*seriesId, QLatin1String("Primary"), std::nullopt, strictText(fields, "SeriesPrimaryImageTag"));
    QStringList parentBackdrops = parentBackdropPaths(fields, images);
    if (!parentBackdrops.isEmpty()) {
        // Read before the list is moved away on the next line. The art path equals the first
        // backdrop here just as it does after applyTo(), and the item's own backdrops follow the
        // same pattern.
        item.grandparentArtPath = parentBackdrops.first();
        item.grandparentBackdropPaths = std::move(parentBackdrops);
    }

    const auto &imageTags = json_view::member(fields, "ImageTags");
    // A tag is the sign that the item has a picture of its own. Without one a track shows its
    // album's, and other kinds get no picture.
    if (const std::optional<QString> primary = nonEmptyOrNone(lenientText(imageTags, "Primary")))
        item.thumbPath = images(id, QLatin1String("Primary"), std::nullopt, primary);
    else if (isTrack)
        item.thumbPath = albumImage;
    QStringList ownBackdrops = backdropPaths(images, id, json_view::member(fields, "BackdropImageTags"));
    if (!ownBackdrops.isEmpty()) {
        item.artPath = ownBackdrops.first();
        item.backdropPaths = std::move(ownBackdrops);
    }
    // The item's own logo needs a tag to count. For a parent's logo the id is enough, and the tag
    // is added if there is one.
    if (const std::optional<QString> logo = nonEmptyOrNone(lenientText(imageTags, "Logo")))
        item.clearLogoPath = images(id, QLatin1String("Logo"), std::nullopt, logo);
    else if (const std::optional<QString> parentLogo = strictText(fields, "ParentLogoItemId"))
        item.clearLogoPath =
                images(*parentLogo, QLatin1String("Logo"), std::nullopt, strictText(fields, "ParentLogoImageTag"));

    // The server counts time in ticks of 100 nanoseconds, 10000 to a millisecond: 600000000 ticks
    // are 60000 ms.
    item.durationMs = jellyfinTicksToMs(json_view::member(fields, "RunTimeTicks"));
    const auto &userDataValue = json_view::member(fields, "UserData");
    const bool hasUserData = json_view::isObject(userDataValue);
    // Made even when "UserData" is no object; each read from it below sits behind `hasUserData`,
    // and has to stay there.
    const MemberSlots<V, kUserDataMembers.size()> userData(userDataValue, kUserDataMembers);
    if (hasUserData) {
        item.viewOffsetMs = jellyfinTicksToMs(json_view::member(userData, "PlaybackPositionTicks"));
        item.lastViewedAt = jellyfinUtf8IsoToEpochSeconds(strictUtf8(userData, "LastPlayedDate"));
        item.isFavorite = strictBool(userData, "IsFavorite");
    }
    // "Played" decides and the count only refines it: a played item with a count of 0, or with
    // none, gives 1, and an unplayed one with a count of 3 gives 0.
    if (hasUserData && strictBool(userData, "Played") == true) {
        const std::optional<int> plays = countOf(userData, "PlayCount");
        item.viewCount = plays && *plays > 0 ? *plays : 1;
    } else {
        item.viewCount = 0;
    }
    const std::optional<int> childCount = countOf(fields, "ChildCount");
    item.leafCount = countOf(fields, "RecursiveItemCount");
    // Without a recursive count the direct children stand in for it.
    if (!item.leafCount)
        item.leafCount = childCount;
    if (usesLeafWatchCounts(item.kind) && item.leafCount && hasUserData) {
        // With 12 leaves and 5 unplayed, 7 are viewed. If the server reports more unplayed leaves
        // than there are, the result is 0 and not negative. Without an unplayed count the field
        // stays unset.
        if (const std::optional<int> unplayed = countOf(userData, "UnplayedItemCount"))
            item.viewedLeafCount = *unplayed < *item.leafCount ? *item.leafCount - *unplayed : 0;
    }
    item.childCount = childCount;
    item.addedAt = jellyfinUtf8IsoToEpochSeconds(strictUtf8(fields, "DateCreated"));
    item.updatedAt = jellyfinUtf8IsoToEpochSeconds(strictUtf8(fields, "DateLastSaved"));
    // The modification date only stands in where "DateLastSaved" gave no time.
    if (!item.updatedAt)
        item.updatedAt = jellyfinUtf8IsoToEpochSeconds(strictUtf8(fields, "DateModified"));
    // Read strictly, while ratingSources() reads the same member leniently: a rating of the wrong
    // type fails the record here. There is no range check on this field either.
    item.rating = strictNumber(fields, "CommunityRating");
    // Photos get no list of rating sources, though the plain rating above is set for them as for
    // other kinds.
    if (item.kind != MediaKind::photo)
        item.ratings = ratingSources(fields);

    item.genres = namesWithItemsFallback(fields, "Genres", "GenreItems");
    People cast = people(fields, images);
    item.directors = unlessEmpty(std::move(cast.directors));
    item.writers = unlessEmpty(std::move(cast.writers));
    item.producers = unlessEmpty(std::move(cast.producers));
    item.countries = textList(json_view::member(fields, "ProductionLocations"));
    item.labels = namesWithItemsFallback(fields, "Tags", "TagItems");
    item.roles = unlessEmpty(std::move(cast.cast));
    item.mediaVersions = versions(fields, *idUtf8, id);
    item.audioLanguage = strictText(fields, "PreferredMetadataLanguage");
    item.playlistItemId = strictText(fields, "PlaylistItemId");
    item.serverId = server.value();
    item.serverName = serverName;
    // The item keeps its source record beside the mapped fields: a JsonValue goes in through the
    // deferred form, a Json as a copy of its own.
    if constexpr (std::is_same_v<V, JsonValue>)
        item.raw = SharedJson::deferred(record);
    else
        item.raw = SharedJson(Json(record));
    // Has to stay last: a field set after this call would not pass through it.
    boundAnsweredItem(item);
    return true;
}

} // namespace

template <JsonTree V>
std::optional<JellyfinMediaItem>
JellyfinMappers::mediaItem(const V &record, const JellyfinImageAbsolutizer *absolutizer, MediaBrowserDialect dialect,
                           const QString &serverId, const QString &serverName)
{
    // The item is constructed inside the optional, so it is filled in place and needs no move on
    // success; on failure the reset turns it back into none.
    std::optional<JellyfinMediaItem> result(std::in_place);
    if (!fillMediaItem(*result, record, absolutizer, dialect, serverId, serverName))
        result.reset();
    return result;
}

namespace {

// The media items of `records` in order, a record that maps to none left out;
// the first failure in record order is raised.
template <typename Records>
QList<MediaItem> mapRows(const Records &records, qsizetype count, const JellyfinImageAbsolutizer *absolutizer,
                         MediaBrowserDialect dialect, const QString &serverId, const QString &serverName)
{
    QList<MediaItem> items;
    // An upper bound, as rows that map to none add nothing.
    items.reserve(count);
    const auto mapRow = [&](const JsonValue &row) {
        // Filled where it is kept, in its shared value.
        std::optional<MediaItem> item = MediaItem::filled<JellyfinMediaItem>([&](JellyfinMediaItem &fresh) {
            return fillMediaItem(fresh, row, absolutizer, dialect, serverId, serverName);
        });
        if (item)
            items.append(std::move(*item));
    };
    // `records` is a function that calls mapRow once for each row, which lets the same body serve
    // a JSON list and a QList. An exception from a row is not caught: it ends the walk, and the
    // items mapped so far are lost with it.
    records(mapRow);
    return items;
}

} // namespace

QList<MediaItem> JellyfinMappers::mediaItems(const JsonValue &records, const JellyfinImageAbsolutizer *absolutizer,
                                             MediaBrowserDialect dialect, const QString &serverId,
                                             const QString &serverName)
{
    const auto each = [&](const auto &mapRow) { records.forEachElement(mapRow); };
    // The count only sizes the reservation, so 0 for a value that is not a list costs nothing.
    return mapRows(each, records.isList() ? records.size() : 0, absolutizer, dialect, serverId, serverName);
}

QList<MediaItem> JellyfinMappers::mediaItems(const QList<JsonValue> &records,
                                             const JellyfinImageAbsolutizer *absolutizer, MediaBrowserDialect dialect,
                                             const QString &serverId, const QString &serverName)
{
    const auto each = [&](const auto &mapRow) {
        for (const JsonValue &record : records)
            mapRow(record);
    };
    return mapRows(each, records.size(), absolutizer, dialect, serverId, serverName);
}

template <JsonTree V>
std::optional<MediaLibrary> JellyfinMappers::library(const V &record, MediaBrowserDialect dialect,
                                                     const QString &serverId, const QString &serverName)
{
    // All reads here are lenient, unlike those of mediaItem(): a member of the wrong type counts
    // as absent, and only a missing or empty id leads to no library.
    const std::optional<QString> id = lenientText(record, "Id");
    if (!id || id->isEmpty())
        return std::nullopt;
    MediaLibrary library;
    library.id = *id;
    library.backend = backendOf(dialect);
    // "Library" stands in only for an absent name; an empty text from the server stays empty. The
    // name is then cut to the length limit.
    library.name = answer_bounds::cut(lenientText(record, "Name").value_or(QStringLiteral("Library")),
                                      answer_bounds::kMaxNameLength);
    const QString collectionType = lenientText(record, "CollectionType").value_or(QString()).trimmed().toLower();
    const std::optional<QString> type = lenientText(record, "Type");
    // Built once, on the first call. The keys have to be lower case, because the text looked up
    // has been trimmed and lower-cased: " TvShows " finds "tvshows".
    static const QHash<QString, MediaKind> kinds{
            {QStringLiteral("movies"), MediaKind::movie},       {QStringLiteral("tvshows"), MediaKind::show},
            {QStringLiteral("music"), MediaKind::artist},       {QStringLiteral("musicvideos"), MediaKind::clip},
            {QStringLiteral("homevideos"), MediaKind::clip},    {QStringLiteral("photos"), MediaKind::photo},
            {QStringLiteral("boxsets"), MediaKind::collection}, {QStringLiteral("playlists"), MediaKind::playlist},
    };
    if (collectionType.isEmpty()) {
        library.kind = mediaKindFromString(type);
        // A collection folder without a stated collection type may hold both, so it can be browsed
        // for movies and for shows. The type is lower-cased first, so "CollectionFolder" matches.
        if (type && type->toLower() == QLatin1String("collectionfolder"))
            library.browseKinds = {MediaKind::movie, MediaKind::show};
    } else {
        // A collection type outside the table, such as "books", gives the unknown kind, and the
        // record's "Type" is not asked in its place.
        library.kind = kinds.value(collectionType, MediaKind::unknown);
    }
    library.hidden = false;
    library.isShared = false;
    library.serverId = serverId;
    library.serverName = serverName;
    return library;
}

template <JsonTree V>
MediaHub JellyfinMappers::syntheticHub(const QString &hubKey, const QList<V> &items,
                                       const std::function<std::optional<MediaItem>(const V &)> &mapItem,
                                       const QString &serverId, const QString &serverName, const QString &title,
                                       const QString &type, std::optional<int> previewLimit)
{
    MediaHub hub;
    hub.hubKey = hubKey;
    hub.hubIdentifier = hubKey;
    hub.title = title;
    hub.type = type;
    for (const V &raw : items) {
        if (std::optional<MediaItem> item = mapItem(raw))
            hub.items << std::move(*item);
    }
    hub.size = int(hub.items.size());
    // Judged by the records received and not by the items mapped: with a limit of 20 and 20
    // records, two of which map to none, the size is 18 and `more` is still true. Without a limit
    // it is false.
    hub.more = previewLimit && items.size() >= *previewLimit;
    hub.serverId = serverId;
    hub.serverName = serverName;
    hub.isRanked = false;
    return hub;
}

// The template bodies are visible only in this source, so each is instantiated here for both JSON
// trees. A new template that is called from elsewhere needs an entry as well, or those callers
// fail to link.
#define ZORVAN_JF_MAPPERS(V)                                                                                           \
    template std::optional<JellyfinMediaItem> JellyfinMappers::mediaItem(                                              \
            const V &, const JellyfinImageAbsolutizer *, MediaBrowserDialect, const QString &, const QString &);       \
    template std::optional<MediaLibrary> JellyfinMappers::library(const V &, MediaBrowserDialect, const QString &,     \
                                                                  const QString &);                                    \
    template MediaHub JellyfinMappers::syntheticHub(                                                                   \
            const QString &, const QList<V> &, const std::function<std::optional<MediaItem>(const V &)> &,             \
            const QString &, const QString &, const QString &, const QString &, std::optional<int>);                   \
    template MediaVersion jellyfinMediaSourceToVersion(const V &, const std::optional<QString> &, const QString &,     \
                                                       const QString &, const QString &,                               \
                                                       const JellyfinVersionOptions &);                                \
    template QList<MediaStream> jellyfinSourceStreams(const V &);                                                      \
    template std::optional<V> jellyfinFirstVideoStream(const V &);
ZORVAN_JF_MAPPERS(Json)
ZORVAN_JF_MAPPERS(JsonValue)
#undef ZORVAN_JF_MAPPERS

} // namespace zorvan
