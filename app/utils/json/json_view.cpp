/*
 * Reads the stored Json tree through the same small functions that JsonValue offers, and builds
 * the lenient readers once as templates on top of them. The lenient readers first ask kind() and
 * then call the matching typed reader, so both trees follow one set of rules. toOwned and
 * toOwnedBounded go the other way and copy a decoded value, level by level, into a Json that no
 * longer depends on it. Lists and objects are handled by recursion.
 */
#include "app/utils/json/json_view.h"

#include "app/utils/json/json_utils.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvan::json_view {

namespace {

const Json &nullJson()
{
    // One object that lives as long as the program, because member() answers by reference and a
    // missing name needs something lasting to refer to.
    static const Json null;
    return null;
}

// The digits of an integer beyond 64 signed bits, as JSON wrote them.
QString wideIntegerText(const Json &value)
{
    // textForm comes here only after integer() gave none, which for a stored integer means an
    // unsigned value above 2^63 - 1, such as 9223372036854775808. Reading it as signed would
    // change the number.
    return QString::number(value.get<quint64>());
}
QString wideIntegerText(const JsonValue &value)
{
    return QString::fromUtf8(value.toJson());
}

} // namespace

std::optional<qint64> integerFromDouble(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double truncated = std::trunc(d);
    // The upper limit is 2^63 itself and is excluded: the largest qint64 has no exact double and
    // would round up to that value. The lower limit, -2^63, is exact and allowed. Converting a
    // double outside this range to qint64 would be undefined behaviour. Within it, -2.9 gives -2.
    if (truncated < double(std::numeric_limits<qint64>::min()) || truncated >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(truncated);
}

std::optional<qint64> integerFromText(std::string_view utf8)
{
    // Plain digits (the common case: ids and numbers sent as text) are read
    // here, without a string; anything else through the text's own rules.
    constexpr std::size_t kSafeDigits = 18; // below 2^63 whatever they are
    const bool negative = !utf8.empty() && utf8.front() == '-';
    const std::string_view digits = negative ? utf8.substr(1) : utf8;
    // Eighteen nines are still below 2^63, so the loop cannot overflow and needs no check per
    // digit. "-42" leaves the digits "42" and returns -42. A lone "-" leaves no digits and goes on
    // to the slower path, which rejects it.
    if (!digits.empty() && digits.size() <= kSafeDigits
        && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        qint64 n = 0;
        for (const char c : digits)
            n = n * 10 + (c - '0');
        return negative ? -n : n;
    }
    bool ok = false;
    // This path takes what the quick one leaves: " 7 ", "+5" and numbers of 19 digits or more.
    // toLongLong clears ok for an overflow as well as for a text like "12.5", so both give none.
    const qint64 n = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

Kind kind(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return Kind::boolean;
    case Json::value_t::number_integer:
    // The library keeps signed and unsigned integers as separate types, but readers here see one
    // integer kind.
    case Json::value_t::number_unsigned:
        return Kind::integer;
    case Json::value_t::number_float:
        return Kind::real;
    case Json::value_t::string:
        return Kind::text;
    case Json::value_t::array:
        return Kind::list;
    case Json::value_t::object:
        return Kind::object;
    default:
        return Kind::null;
    }
}

std::optional<std::string_view> utf8(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    // The view points into the string held by the value, so it must not be used once that value is
    // changed or destroyed.
    return std::string_view(value.get_ref<const std::string &>());
}

std::optional<qint64> integer(const Json &value)
{
    // The unsigned test has to come first, because is_number_integer() is true for unsigned values
    // too. In the other order a value above 2^63 - 1 would be converted to a wrong signed number
    // instead of giving none.
    if (value.is_number_unsigned()) {
        const quint64 n = value.get<quint64>();
        return n > quint64(std::numeric_limits<qint64>::max()) ? std::nullopt : std::optional<qint64>(qint64(n));
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

std::optional<double> number(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

std::optional<bool> boolean(const Json &value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

const Json &member(const Json &value, std::string_view name)
{
    // find() is called only on objects, so a list or a scalar answers the shared null just as a
    // missing name does.
    if (!value.is_object())
        return nullJson();
    const auto it = value.find(name);
    return it == value.end() ? nullJson() : *it;
}

bool has(const Json &value, std::string_view name)
{
    return value.is_object() && value.contains(name);
}

Json toOwned(const JsonValue &value)
{
    switch (value.kind()) {
    case Kind::null:
        return nullptr;
    case Kind::boolean:
        return *value.boolean();
    case Kind::integer:
        if (const auto n = value.integer())
            return *n;
        // integer() has no result for such a number, so its JSON text is parsed again to keep it.
        return parseJson(value.toJson()); // beyond 64 signed bits
    case Kind::real:
        return *value.real();
    case Kind::text:
        return std::string(*value.utf8());
    case Kind::list: {
        Json out = Json::array();
        // The final size is known, so the elements are not moved again and again while the list
        // grows.
        out.get_ref<Json::array_t &>().reserve(size_t(value.size()));
        value.forEachElement([&](const JsonValue &element) { out.push_back(toOwned(element)); });
        return out;
    }
    case Kind::object: {
        // Room for every member up front: the ordered object is a vector, and
        // growing it moves every member already copied.
        Json out = Json::object();
        out.get_ref<Json::object_t &>().reserve(size_t(value.size()));
        // Names are copied into strings because the views handed to the callback belong to the
        // decoded value. If a name comes twice, the later value replaces the earlier one in its
        // place.
        value.forEachMember(
                [&](std::string_view name, const JsonValue &element) { out[std::string(name)] = toOwned(element); });
        return out;
    }
    }
    return nullptr;
}

Json toOwnedBounded(const JsonValue &value, qsizetype maxTextBytes, qsizetype maxListEntries)
{
    switch (value.kind()) {
    case Kind::text: {
        std::string_view text = *value.utf8();
        if (qsizetype(text.size()) > maxTextBytes) {
            // A negative limit counts as 0. The byte at `end` exists, since the text is longer
            // than the limit.
            std::size_t end = std::size_t(std::max<qsizetype>(0, maxTextBytes));
            // Back to the start of a character: continuation bytes are 10xxxxxx.
            while (end > 0 && (uchar(text[end]) & 0xC0) == 0x80)
                --end;
            text = text.substr(0, end);
        }
        return std::string(text);
    }
    case Kind::list: {
        Json out = Json::array();
        qsizetype taken = 0;
        // The counter rises for each element handed over, and those past the limit are not copied.
        // With a limit of 2, the elements seen at counts 0 and 1 are kept. The same limits are
        // passed down, so nested lists and texts are cut as well.
        value.forEachElement([&](const JsonValue &element) {
            if (taken++ < maxListEntries)
                out.push_back(toOwnedBounded(element, maxTextBytes, maxListEntries));
        });
        return out;
    }
    case Kind::object: {
        Json out = Json::object();
        out.get_ref<Json::object_t &>().reserve(size_t(value.size()));
        value.forEachMember([&](std::string_view name, const JsonValue &element) {
            out[std::string(name)] = toOwnedBounded(element, maxTextBytes, maxListEntries);
        });
        return out;
    }
    // Only null, booleans and numbers arrive here. They have nothing to cut, so the plain copy
    // serves.
    default:
        return toOwned(value);
    }
}

template <JsonTree V>
std::optional<qint64> flexibleInt(const V &value)
{
    // Each dereference below relies on the kind just tested: a text has its UTF-8 and a real has
    // its number.
    switch (kind(value)) {
    case Kind::integer:
        return integer(value);
    case Kind::real:
        return integerFromDouble(*number(value));
    case Kind::text:
        return integerFromText(*utf8(value));
    default:
        return std::nullopt;
    }
}

template <JsonTree V>
std::optional<double> flexibleDouble(const V &value)
{
    if (const std::optional<double> n = number(value))
        return n;
    if (const std::optional<QString> t = text(value)) {
        bool ok = false;
        // The C locale makes "1.5" read the same whatever the user's language settings are.
        const double d = QLocale::c().toDouble(t->trimmed(), &ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    return std::nullopt;
}

template <JsonTree V>
std::optional<bool> flexibleBoolNullable(const V &value)
{
    switch (kind(value)) {
    case Kind::boolean:
        return boolean(value);
    case Kind::integer:
        // An integer too wide for qint64 reads as none, which compares unequal to 1, so the answer
        // is false and not none.
        return integer(value) == 1;
    case Kind::text: {
        const std::string_view t = *utf8(value);
        // Any other text, "yes" or "" included, is false and not none. Blanks are not trimmed, so
        // " 1" is false too.
        return t == "1"
                || QLatin1String(t.data(), qsizetype(t.size())).compare(QLatin1String("true"), Qt::CaseInsensitive)
                == 0;
    }
    // Reals end here as well: 1.0 gives none, which flexibleBool turns into false.
    default:
        return std::nullopt;
    }
}

// Meant for reading, not for parsing back: texts stand without quotes or escapes at every depth.
// {"a": [1, null, "x"]} gives {a: [1, null, x]}.
template <JsonTree V>
QString textForm(const V &value)
{
    switch (kind(value)) {
    case Kind::null:
        return QStringLiteral("null");
    case Kind::boolean:
        return *boolean(value) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::text:
        return *text(value);
    case Kind::integer:
        if (const std::optional<qint64> n = integer(value))
            return QString::number(*n);
        // Too wide for qint64, so the overload for the tree in hand supplies the digits.
        return wideIntegerText(value);
    case Kind::real:
        return json_utils::realText(*number(value));
    case Kind::list: {
        QStringList parts;
        forEachElement(value, [&](const V &element) { parts.append(textForm(element)); });
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::object: {
        QStringList parts;
        forEachMember(value, [&](std::string_view name, const V &element) {
            parts.append(QString::fromUtf8(name.data(), qsizetype(name.size())) + QStringLiteral(": ")
                         + textForm(element));
        });
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

// The template bodies are in this source file, so other files can link only to the instantiations
// made here. A new lenient reader that is declared in the header and defined here needs its own
// line in this list.
#define ZORVAN_JSON_VIEW_INSTANTIATE(V)                                                                                \
    template std::optional<qint64> flexibleInt<V>(const V &);                                                          \
    template std::optional<double> flexibleDouble<V>(const V &);                                                       \
    template std::optional<bool> flexibleBoolNullable<V>(const V &);                                                   \
    template QString textForm<V>(const V &);
ZORVAN_JSON_VIEW_INSTANTIATE(Json)
ZORVAN_JSON_VIEW_INSTANTIATE(JsonValue)
#undef ZORVAN_JSON_VIEW_INSTANTIATE

} // namespace zorvan::json_view
