#pragma once

#include "app/media/items/media_stream.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <string_view>

// The reading rules of Plex answers. Plex servers are loose about value kinds
// (numbers as text, flags as 0/1, single entries instead of lists), so almost
// every member is read leniently; the few strict rules fail with TypeError.
// Each rule reads either JSON tree (a decoded answer or a cached copy).
namespace zorvan::plex_json {

inline QString keyName(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// "text": a text or absent (null counts as absent); any other kind is a TypeError.
template <JsonTree V>
std::optional<QString> strictText(const V &value, std::string_view key)
{
    if (json_view::isNull(value))
        return std::nullopt;
    if (std::optional<QString> t = json_view::text(value))
        return t;
    throw TypeError(QStringLiteral("Plex member \"%1\" must be text").arg(keyName(key)));
}
template <JsonTree V>
std::optional<QString> strictTextMember(const V &map, std::string_view key)
{
    return strictText(json_view::member(map, key), key);
}

// "text-of": any value's text form, absent for absent or null.
template <JsonTree V>
std::optional<QString> textOfMember(const V &map, std::string_view key)
{
    return json_view::textOf(json_view::member(map, key));
}

// "int" narrowed to int; a value beyond int's range is absent like any unreadable one.
template <JsonTree V>
std::optional<int> flexibleInt32(const V &value)
{
    const std::optional<qint64> n = json_view::flexibleInt(value);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

// "int", "flag" and "real" of a member.
template <JsonTree V>
std::optional<int> intMember(const V &map, std::string_view key)
{
    return flexibleInt32(json_view::member(map, key));
}
template <JsonTree V>
std::optional<qint64> int64Member(const V &map, std::string_view key)
{
    return json_view::flexibleInt(json_view::member(map, key));
}
template <JsonTree V>
std::optional<bool> flagMember(const V &map, std::string_view key)
{
    return json_view::flexibleBoolNullable(json_view::member(map, key));
}
template <JsonTree V>
std::optional<double> realMember(const V &map, std::string_view key)
{
    return json_view::flexibleDouble(json_view::member(map, key));
}

// The kind of a stream record by its "streamType" (see mediaStreamKindFromNumber).
template <JsonTree V>
MediaStreamKind streamKindOf(const V &stream, bool fileInformation = false)
{
    const std::optional<int> type = intMember(stream, "streamType");
    return type ? mediaStreamKindFromNumber(*type, fileInformation) : MediaStreamKind::unknown;
}

// "tags": absent unless a list; otherwise the `tag` member of each map entry
// and each text entry, every other entry dropped.
template <JsonTree V>
std::optional<QStringList> tagListFromJson(const V &value)
{
    if (!json_view::isList(value))
        return std::nullopt;
    QStringList tags;
    json_view::forEachElement(value, [&](const V &entry) {
        if (json_view::isObject(entry)) {
            if (std::optional<QString> tag = json_view::text(json_view::member(entry, "tag")))
                tags.append(*tag);
        } else if (std::optional<QString> tag = json_view::text(entry)) {
            tags.append(*tag);
        }
    });
    return tags;
}

// "records of X": a list or absent (TypeError otherwise), every entry a map
// (TypeError otherwise), each read by `read`.
template <typename T, JsonTree V, typename Read>
std::optional<QList<T>> recordList(const V &value, std::string_view key, Read &&read)
{
    if (json_view::isNull(value))
        return std::nullopt;
    if (!json_view::isList(value))
        throw TypeError(QStringLiteral("Plex member \"%1\" must be a list").arg(keyName(key)));
    QList<T> records;
    json_view::forEachElement(value, [&](const V &entry) {
        if (!json_view::isObject(entry))
            throw TypeError(QStringLiteral("Plex member \"%1\" holds an entry that is not a map").arg(keyName(key)));
        records.append(read(entry));
    });
    return records;
}

// The maps among a value that may be a list or a single entry, in order.
template <JsonTree V, typename Fn>
void forEachMap(const V &value, Fn &&fn)
{
    json_view::forEachFlexible(value, [&](const V &entry) {
        if (json_view::isObject(entry))
            fn(entry);
    });
}

// fn(first map) for the first map of such a value, when there is one.
template <JsonTree V, typename Fn>
void withFirstMap(const V &value, Fn &&fn)
{
    bool found = false;
    forEachMap(value, [&](const V &map) {
        if (!found)
            fn(map);
        found = true;
    });
}

} // namespace zorvan::plex_json
