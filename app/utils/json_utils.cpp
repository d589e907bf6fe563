/*
 * Reads loosely typed values from the stored Json tree by testing the type before each access, so
 * that a mismatch becomes none, a default or a skipped element. The list readers build on one
 * another: flexibleList makes a view, flexibleStringList picks the texts from it and
 * flexibleCsvStringList splits those. The scalar readers share the private helpers at the top, and
 * textForm with realText produces the text form used for field values.
 */
#include "app/utils/json_utils.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace zorvan::json_utils {

namespace {

// get_ref() throws when the value is not a string, so each caller checks the type first.
QString stringOf(const Json &value) { return QString::fromStdString(value.get_ref<const std::string &>()); }

std::optional<qint64> integerFromDouble(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double truncated = std::trunc(d);
    // The upper bound is 2^63, which is just too large for qint64, hence >=. The test must come
    // before the cast, which is undefined for a double out of range.
    if (truncated < double(std::numeric_limits<qint64>::min()) || truncated >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(truncated);
}

std::optional<qint64> integerFromText(const QString &text)
{
    bool ok = false;
    // ok turns false for an empty text, for trailing characters as in "12abc" and for a number
    // beyond 64 signed bits.
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<bool> boolOf(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Unsigned values are compared in their own type, so a very large one is not converted to
    // signed first.
    if (value.is_number_unsigned())
        return value.get<quint64>() == 1;
    if (value.is_number_integer())
        return value.get<qint64>() == 1;
    if (value.is_string()) {
        const QString text = stringOf(value);
        // A text is never none: "no" and "" are plainly false.
        return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    // Reals, null, lists and objects have no boolean reading, so 1.0 gives none.
    return std::nullopt;
}

} // namespace

QString realText(double value)
{
    // JSON has no form for these values and dump() would write "null" for them, so they are named
    // before it is called.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::fromStdString(Json(value).dump());
}

std::optional<qint64> flexibleInt(const Json &value)
{
    // Must precede the is_number_integer() test, which accepts unsigned values too.
    // 9223372036854775807 is returned, while 9223372036854775808 gives none instead of turning
    // negative.
    if (value.is_number_unsigned()) {
        const quint64 n = value.get<quint64>();
        return n > quint64(std::numeric_limits<qint64>::max()) ? std::nullopt : std::optional<qint64>(qint64(n));
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float())
        return integerFromDouble(value.get<double>());
    if (value.is_string())
        return integerFromText(stringOf(value));
    return std::nullopt;
}

qint64 flexibleIntOrZero(const Json &value) { return flexibleInt(value).value_or(0); }

std::optional<double> flexibleDouble(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        // The C locale keeps the decimal point fixed, whatever the system's language settings.
        const double d = QLocale::c().toDouble(stringOf(value).trimmed(), &ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    return std::nullopt;
}

// Here none and false become the same; flexibleBoolNullable keeps them apart for callers that need
// to know.
bool flexibleBool(const Json &value) { return boolOf(value).value_or(false); }

std::optional<bool> flexibleBoolNullable(const Json &value) { return boolOf(value); }

std::optional<std::span<const Json>> flexibleList(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    // The library stores a list as a vector, so its elements lie side by side and a span can cover
    // them.
    if (value.is_array())
        return std::span<const Json>(value.get_ref<const Json::array_t &>());
    // The span covers `value` itself, seen as a list of one.
    return std::span<const Json>(&value, 1);
}

std::optional<QStringList> flexibleStringList(const Json &value)
{
    const auto list = flexibleList(value);
    if (!list)
        return std::nullopt;
    QStringList texts;
    // Elements that are not texts are dropped and not converted: ["a", 5] gives only "a", and the
    // single value 5 gives none.
    for (const Json &element : *list)
        if (element.is_string())
            texts.append(stringOf(element));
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
        for (const QString &part : text.split(QLatin1Char(','))) {
            const QString trimmed = part.trimmed();
            if (!trimmed.isEmpty())
                parts.append(trimmed);
        }
    }
    // Texts made only of commas and blanks, such as " , ", leave nothing and give none like a
    // missing list.
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

std::vector<std::reference_wrapper<const Json>> flexibleMapList(const Json &value)
{
    std::vector<std::reference_wrapper<const Json>> maps;
    // A lone object comes back as a list of one, and null as an empty vector.
    if (const auto list = flexibleList(value)) {
        for (const Json &element : *list)
            if (element.is_object())
                maps.emplace_back(element);
    }
    return maps;
}

const Json *firstFlexibleMap(const Json &value)
{
    if (value.is_object())
        return &value;
    // Gives the same object as the first entry of flexibleMapList, but stops there and builds no
    // vector.
    if (value.is_array()) {
        for (const Json &element : value.get_ref<const Json::array_t &>())
            if (element.is_object())
                return &element;
    }
    return nullptr;
}

std::optional<QStringList> stringListFromRaw(const Json &value, const std::optional<QString> &mapKey, bool nullIfEmpty)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList texts;
    const std::string key = mapKey ? mapKey->toStdString() : std::string();
    // With the key "tag", the list [{"tag": "x"}, "y", {"id": 1}, {"tag": 5}] gives x and y. The
    // third element lacks the key and the fourth holds no text, so both are left out.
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
    // Without the flag an empty result stays an empty list, which a caller can tell from the none
    // given for a value that is not a list.
    if (texts.isEmpty() && nullIfEmpty)
        return std::nullopt;
    return texts;
}

std::optional<QString> readStringField(const Json &map, const QString &key)
{
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(key.toStdString());
    // The end test must come first, since the iterator may only be read when the key was found.
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return textForm(*it);
}

// textForm would write null as the word "null", so it is caught before.
QString stringOrEmpty(const Json &value) { return value.is_null() ? QString(QLatin1String("")) : textForm(value); }

std::optional<QString> firstNonBlank(const QList<std::optional<QString>> &texts)
{
    // The order of the list is the order of preference: none, "  ", " a ", "b" gives "a".
    for (const std::optional<QString> &text : texts) {
        if (!text)
            continue;
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

QString textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::string:
        return stringOf(value);
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    // Kept apart from the signed case so that values above 2^63 - 1 keep their digits.
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return realText(value.get<double>());
    case Json::value_t::array: {
        QStringList parts;
        // Nested values go through this same function, so {"a": [1, "x"]} becomes {a: [1, x]},
        // with texts unquoted.
        for (const Json &element : value)
            parts.append(textForm(element));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Json::value_t::object: {
        QStringList parts;
        for (const auto &[key, element] : value.items())
            parts.append(QString::fromStdString(key) + QStringLiteral(": ") + textForm(element));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // Covers the library's remaining types, such as binary data, in the form dump() gives them.
    default:
        return QString::fromStdString(value.dump());
    }
}

} // namespace zorvan::json_utils
