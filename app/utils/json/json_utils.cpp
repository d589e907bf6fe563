/*
 * Reads loosely typed Json values: the flexible scalar readers delegate to json_view, while
 * flexibleList presents null, a single value or an array alike to the text and map list readers.
 * Those skip elements of the wrong type instead of failing the whole read. The spans, references
 * and pointers handed out look into the Json passed in, which must outlive them unchanged.
 */
#include "app/utils/json/json_utils.h"

#include "app/utils/json/json_view.h"

#include <cmath>

namespace zorvan::json_utils {

namespace {

// Precondition: value is a text. get_ref throws on any other type, so callers test is_string()
// first.
QString stringOf(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

} // namespace

QString realText(double value)
{
    // JSON has no form for NaN or the infinities and dump() would write null for them, so they are
    // named before it is reached. A whole real keeps its fraction: 2.0 gives "2.0".
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::fromStdString(Json(value).dump());
}

std::optional<qint64> flexibleInt(const Json &value)
{
    return json_view::flexibleInt(value);
}

qint64 flexibleIntOrZero(const Json &value)
{
    // A result of 0 may be a real zero or an unreadable value; flexibleInt tells the two apart.
    return flexibleInt(value).value_or(0);
}

std::optional<double> flexibleDouble(const Json &value)
{
    return json_view::flexibleDouble(value);
}

bool flexibleBool(const Json &value)
{
    return json_view::flexibleBool(value);
}

std::optional<bool> flexibleBoolNullable(const Json &value)
{
    return json_view::flexibleBoolNullable(value);
}

std::optional<std::span<const Json>> flexibleList(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_array())
        return std::span<const Json>(value.get_ref<const Json::array_t &>());
    // A span of length one over value itself, with nothing copied; it would dangle if value were a
    // temporary.
    return std::span<const Json>(&value, 1);
}

std::optional<QStringList> flexibleStringList(const Json &value)
{
    const auto list = flexibleList(value);
    if (!list)
        return std::nullopt;
    QStringList texts;
    for (const Json &element : *list)
        if (element.is_string())
            texts.append(stringOf(element));
    // No texts counts as no list: [1, 2] gives none, while ["a", 1] gives just "a".
    if (texts.isEmpty())
        return std::nullopt;
    return texts;
}

std::optional<QStringList> flexibleCsvStringList(const Json &value)
{
    const std::optional<QStringList> texts = flexibleStringList(value);
    if (!texts)
        return std::nullopt;
    QStringList parts;
    for (const QString &text : *texts) {
        // Each text may itself hold several parts: ["a, b", "c,,d"] gives a, b, c and d in one
        // flat list.
        for (const QString &part : text.split(QLatin1Char(','))) {
            const QString trimmed = part.trimmed();
            if (!trimmed.isEmpty())
                parts.append(trimmed);
        }
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

std::vector<std::reference_wrapper<const Json>> flexibleMapList(const Json &value)
{
    std::vector<std::reference_wrapper<const Json>> maps;
    if (const auto list = flexibleList(value)) {
        for (const Json &element : *list)
            if (element.is_object())
                maps.emplace_back(element);
    }
    return maps;
}

// Gives the same object as the first entry of flexibleMapList, but stops at it and builds no
// vector.
const Json *firstFlexibleMap(const Json &value)
{
    if (value.is_object())
        return &value;
    if (value.is_array()) {
        for (const Json &element : value.get_ref<const Json::array_t &>())
            if (element.is_object())
                return &element;
    }
    return nullptr;
}

// Stricter than flexibleStringList: a lone value is not taken as a list, and an empty result is
// kept unless nullIfEmpty is set. With mapKey "Name", [{"Name": "x"}, "y", {"Id": 1}] gives x and
// y: plain texts still count, and an object without the key is skipped.
std::optional<QStringList> stringListFromRaw(const Json &value, const std::optional<QString> &mapKey, bool nullIfEmpty)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList texts;
    const std::string key = mapKey ? mapKey->toStdString() : std::string();
    for (const Json &element : value) {
        const Json *candidate = &element;
        if (mapKey && element.is_object()) {
            const auto it = element.find(key);
            if (it == element.end())
                continue;
            candidate = &*it;
        }
        if (candidate->is_string())
            texts.append(stringOf(*candidate));
    }
    if (texts.isEmpty() && nullIfEmpty)
        return std::nullopt;
    return texts;
}

std::optional<QString> readStringField(const Json &map, const QString &key)
{
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(key.toStdString());
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return textForm(*it);
}

QString stringOrEmpty(const Json &value)
{
    return value.is_null() ? QString(QLatin1String("")) : textForm(value);
}

std::optional<QString> firstNonBlank(const QList<std::optional<QString>> &texts)
{
    for (const std::optional<QString> &text : texts) {
        if (!text)
            continue;
        const QString trimmed = text->trimmed();
        // The trimmed text is returned, not the original: none, "  " and " a " in turn give "a".
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

QString textForm(const Json &value)
{
    return json_view::textForm(value);
}

} // namespace zorvan::json_utils
