#pragma once

// One table of fields per value class: each field is declared once, with its
// name and member, and the JSON writer and text form of the class follow from
// the table. A class lists its fields as
//     static constexpr auto fields = std::make_tuple(field("id", &MediaPart::id), ...);
// Optional members (std::optional) are written only when present; every other
// member is always written. Enumerations are written by value name in JSON and
// as "<Type>.<value>" in text; nested values through their own toJson/toString.

#include "app/utils/enum_traits.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_utils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace zorvan {

// An immutable JSON value shared between copies (the raw server record of an
// item). A record read from a server answer is kept as decoded and made into
// the system's own tree only when something asks for it (`deferred`): most
// records are never read whole, and that copy is the dearest step of mapping
// a page. Reading it is safe from any thread.
class SharedJson
{
public:
    SharedJson();
    SharedJson(Json value);
    // `make` gives the value; it runs at most once, when the value is first read.
    static SharedJson deferred(std::function<Json()> make);
    // The decoded value as the system's own tree, made when first read.
    static SharedJson deferred(JsonValue decoded);

    const Json &get() const;
    const Json *operator->() const { return &get(); }
    const Json &operator*() const { return get(); }
    bool sameAs(const SharedJson &other) const { return m_state == other.m_state; }

private:
    struct State;
    explicit SharedJson(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

template <typename C, typename T, bool InJson = true>
struct FieldDesc
{
    static constexpr bool inJson = InJson;
    std::string_view name;
    T C::*member;
};

template <typename C, typename T>
constexpr FieldDesc<C, T> field(std::string_view name, T C::*member)
{
    return {name, member};
}

// A field that the text form lists but the JSON writer leaves out.
template <typename C, typename T>
constexpr FieldDesc<C, T, false> textOnlyField(std::string_view name, T C::*member)
{
    return {name, member};
}

template <typename Tuple, typename F>
constexpr void forEachField(const Tuple &fields, F &&f)
{
    std::apply([&](const auto &...fs) { (f(fs), ...); }, fields);
}

template <typename T>
struct IsOptional : std::false_type
{};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{};

template <typename T>
concept HasToJson = requires(const T &v)
{
    {
        v.toJson()
        } -> std::convertible_to<Json>;
};
template <typename T>
concept HasToString = requires(const T &v)
{
    {
        v.toString()
        } -> std::convertible_to<QString>;
};

// ---- copy-with ------------------------------------------------------------

// The absent value given to copy-with: `item.copyWith({.serverId = absent})`.
struct Absent
{};
inline constexpr Absent absent{};

// One named argument of copy-with, which tells "not given" (keep the field)
// from "given as absent" (clear it) and from a new value.
template <typename T>
class Change
{
public:
    Change() = default;
    Change(Absent) : m_state(State::clear) {}
    Change(std::nullopt_t) : m_state(State::clear) {}
    Change(const std::optional<T> &v) : m_state(v ? State::set : State::clear), m_value(v) {}
    template <typename U>
    requires(
            std::is_constructible_v<
                    T,
                    U &&> && !std::is_same_v<std::decay_t<U>, std::optional<T>> && !std::is_same_v<std::decay_t<U>, Absent> && !std::is_same_v<std::decay_t<U>, std::nullopt_t>)
            Change(U &&v)
        : m_state(State::set), m_value(T(std::forward<U>(v)))
    {}

    bool given() const { return m_state != State::keep; }

    void applyTo(std::optional<T> &field) const
    {
        if (m_state != State::keep)
            field = m_value;
    }
    // A required field given as absent keeps its value.
    void applyTo(T &field) const
    {
        if (m_state == State::set)
            field = *m_value;
    }

private:
    enum class State : unsigned char { keep, clear, set };
    State m_state = State::keep;
    std::optional<T> m_value;
};

// ---- JSON values ----------------------------------------------------------

template <typename T>
Json jsonValue(const QList<T> &list);

inline Json jsonValue(const QString &v)
{
    return v.toStdString();
}
inline Json jsonValue(bool v)
{
    return v;
}
inline Json jsonValue(int v)
{
    return v;
}
inline Json jsonValue(qint64 v)
{
    return v;
}
inline Json jsonValue(double v)
{
    return v;
}
inline Json jsonValue(const SharedJson &v)
{
    return v.get();
}
template <NamedEnum E>
Json jsonValue(E v)
{
    return std::string(enumNameView(v));
}
template <HasToJson T>
Json jsonValue(const T &v)
{
    return v.toJson();
}
template <typename T>
Json jsonValue(const QList<T> &list)
{
    Json out = Json::array();
    for (const T &v : list)
        out.push_back(jsonValue(v));
    return out;
}
// ---- reading --------------------------------------------------------------

// A text member of a stored record: null or missing gives nullopt, another type
// a FormatException naming `owner` and the key.
std::optional<QString> optionalTextMember(const Json &object, const char *key, const char *owner);

// ---- text form ------------------------------------------------------------

template <typename T>
QString textValue(const QList<T> &list);
template <typename T>
QString textValue(const std::optional<T> &v);

inline QString textValue(const QString &v)
{
    return v;
}
inline QString textValue(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString textValue(int v)
{
    return QString::number(v);
}
inline QString textValue(qint64 v)
{
    return QString::number(v);
}
inline QString textValue(double v)
{
    return json_utils::realText(v);
}
inline QString textValue(const SharedJson &v)
{
    return json_utils::textForm(v.get());
}
template <NamedEnum E>
QString textValue(E v)
{
    return enumText(v);
}
template <HasToString T>
QString textValue(const T &v)
{
    return v.toString();
}
template <typename T>
QString textValue(const std::optional<T> &v)
{
    return v ? textValue(*v) : QStringLiteral("null");
}
template <typename T>
QString textValue(const QList<T> &list)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += textValue(list[i]);
    }
    return out + QLatin1Char(']');
}
// ---- whole objects --------------------------------------------------------

// Writes the JSON-marked fields of `obj` into the object `out`, in table order.
template <typename C, typename Tuple>
void writeJsonFields(const C &obj, const Tuple &fields, Json &out)
{
    forEachField(fields, [&](const auto &f) {
        if constexpr (std::decay_t<decltype(f)>::inJson) {
            const auto &value = obj.*(f.member);
            using V = std::decay_t<decltype(value)>;
            if constexpr (IsOptional<V>::value) {
                if (value)
                    out[std::string(f.name)] = jsonValue(*value);
            } else {
                out[std::string(f.name)] = jsonValue(value);
            }
        }
    });
}

template <typename C>
Json fieldsToJson(const C &obj)
{
    Json out = Json::object();
    writeJsonFields(obj, C::fields, out);
    return out;
}

// "<name>: <value>" for every field, joined with ", ".
template <typename C, typename Tuple>
QString fieldsText(const C &obj, const Tuple &fields)
{
    QString out;
    forEachField(fields, [&](const auto &f) {
        if (!out.isEmpty())
            out += QStringLiteral(", ");
        out += QLatin1String(f.name.data(), qsizetype(f.name.size())) + QStringLiteral(": ")
                + textValue(obj.*(f.member));
    });
    return out;
}

// "<Type>(<fields>)".
template <typename C>
QString fieldsToString(const C &obj, QStringView typeName)
{
    return typeName.toString() + QLatin1Char('(') + fieldsText(obj, C::fields) + QLatin1Char(')');
}

} // namespace zorvan
