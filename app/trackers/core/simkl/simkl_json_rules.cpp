/*
 * Holds the reading rules that Simkl's records share, split into strict readers that throw and
 * lenient ones that return none. The strict readers raise their errors through one helper, so the
 * messages have one form. Callers pass the record's name only for that message; it has no effect
 * on the reading.
 */
#include "app/trackers/core/simkl/simkl_json_rules.h"

#include "app/utils/errors.h"
#include "app/utils/json/json_view.h"

namespace zorvan::simkl_json {

namespace {

[[noreturn]] void failSimklMember(const char *record, std::string_view key, const char *wanted)
{
    // Gives, for example: SimklIds: "slug" is not a text. The key is passed with its size because
    // a string_view need not end in a zero byte, and the three texts are filled in by one arg
    // call, so a "%2" inside one of them is not replaced.
    throw TypeError(QStringLiteral("%1: \"%2\" is not %3")
                            .arg(QString::fromLatin1(record), QString::fromUtf8(key.data(), qsizetype(key.size())),
                                 QString::fromLatin1(wanted)));
}

} // namespace

std::optional<QString> text(const JsonValue &object, std::string_view key, const char *record)
{
    const JsonValue value = object.member(key);
    // Null is sorted out first, because afterwards a value without a text can only be of the wrong
    // type. An empty text is a text and is returned as present.
    if (value.isNull())
        return std::nullopt;
    std::optional<QString> found = value.text();
    if (!found)
        failSimklMember(record, key, "a text");
    return found;
}

std::optional<qint64> integer(const JsonValue &object, std::string_view key)
{
    return json_view::flexibleInt(object.member(key));
}

std::optional<double> real(const JsonValue &object, std::string_view key)
{
    return json_view::flexibleDouble(object.member(key));
}

std::optional<QStringList> strings(const JsonValue &value)
{
    QStringList out;
    json_view::forEachFlexible(value, [&out](const JsonValue &element) {
        if (std::optional<QString> t = element.text())
            out.append(*t);
    });
    // An empty result becomes none, so a caller that holds a list can rely on at least one text in
    // it.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QStringList> names(const JsonValue &value)
{
    // Unlike strings(), a single text is not taken as a list of one here: "A" gives none, ["A"]
    // gives one name.
    if (!value.isList())
        return std::nullopt;
    QStringList out;
    value.forEachElement([&out](const JsonValue &element) {
        if (std::optional<QString> t = element.text())
            out.append(*t);
        else if (std::optional<QString> name = element.member("name").text())
            out.append(*name);
    });
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QStringList> genres(const JsonValue &object, std::string_view key, const char *record)
{
    const JsonValue value = object.member(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isList())
        failSimklMember(record, key, "a list");
    QStringList out;
    // The walk only notes a bad element and the failure is raised after it, so ["Drama", 5] throws
    // and no partial list gets out. An empty list passes and is returned as an empty list, not as
    // none.
    bool allTexts = true;
    value.forEachElement([&](const JsonValue &element) {
        if (std::optional<QString> t = element.text())
            out.append(*t);
        else
            allTexts = false;
    });
    if (!allTexts)
        failSimklMember(record, key, "a list of texts");
    return out;
}

std::optional<JsonValue> optionalObject(const JsonValue &object, std::string_view key, const char *record)
{
    JsonValue value = object.member(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isObject())
        failSimklMember(record, key, "an object");
    return value;
}

JsonValue requiredObject(const JsonValue &object, std::string_view key, const char *record)
{
    JsonValue value = object.member(key);
    // There is no separate null check, so a missing or null member fails here, where
    // optionalObject returns none.
    if (!value.isObject())
        failSimklMember(record, key, "an object");
    return value;
}

std::optional<JsonValue> lenientObject(const JsonValue &value)
{
    if (value.isObject())
        return value;
    std::optional<JsonValue> first;
    value.forEachElement([&first](const JsonValue &element) {
        // The test on first keeps the earliest object, as the walk still visits the remaining
        // elements: [null, {"a": 1}, {"b": 2}] gives {"a": 1}.
        if (!first && element.isObject())
            first = element;
    });
    return first;
}

} // namespace zorvan::simkl_json
