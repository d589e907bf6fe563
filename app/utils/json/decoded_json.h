#pragma once

#include "app/utils/errors.h"
#include "app/utils/export.h"
#include "app/utils/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <simdjson.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorvan {

// A JSON text from outside that could not be read: malformed, or nested deeper
// than kMaxJsonDepth levels.
class JsonBodyError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(JsonBodyError)
};

// One value inside a decoded JSON body. It shares ownership of the body's
// parser and document, so it stays valid however long it is kept: a parser
// goes back to its pool only once the last value read from it is gone. The readers
// are lenient about types and never throw: a reader of the wrong kind gives
// none, and member() of a missing name gives a null value. Integers and reals
// stay apart: integer() reads only integers, real() only reals, number() both.
class APP_EXPORT JsonValue
{
public:
    enum class Kind { null, boolean, integer, real, text, list, object };

    JsonValue() = default;

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }
    bool isObject() const { return kind() == Kind::object; }
    bool isList() const { return kind() == Kind::list; }

    std::optional<QString> text() const;
    std::optional<qint64> integer() const;
    std::optional<double> real() const;
    std::optional<double> number() const;
    std::optional<bool> boolean() const;
    // The raw UTF-8 of a text value, a view into the document.
    std::optional<std::string_view> utf8() const;

    // A member of an object; a null value when absent or not an object.
    JsonValue member(std::string_view name) const;
    bool has(std::string_view name) const;
    // Elements of a list, or members' values of an object; 0 for anything else.
    qsizetype size() const;
    // The elements of a list (empty for anything else).
    QList<JsonValue> list() const;

    // Calls fn(const JsonValue &) for each element of a list. The value passed
    // lives for one call: keep a copy, never its address.
    template <typename Fn>
    void forEachElement(Fn &&fn) const
    {
        simdjson::dom::array array;
        if (!m_owner || m_element.get_array().get(array) != simdjson::SUCCESS)
            return;
        // One value serves every element: only the element changes, so the
        // walk does not touch the shared owner once per child.
        JsonValue child(m_owner, {});
        for (simdjson::dom::element element : array) {
            child.m_element = element;
            fn(std::as_const(child));
        }
    }
    // Calls fn(std::string_view name, const JsonValue &) for each member of an object, in order.
    template <typename Fn>
    void forEachMember(Fn &&fn) const
    {
        simdjson::dom::object object;
        if (!m_owner || m_element.get_object().get(object) != simdjson::SUCCESS)
            return;
        JsonValue child(m_owner, {});
        for (simdjson::dom::key_value_pair field : object) {
            child.m_element = field.value;
            fn(field.key, std::as_const(child));
        }
    }

    // The compact JSON text of this value.
    QByteArray toJson() const;
    // The size of the whole text this value was decoded from (what keeping
    // any value of it keeps alive, and more); 0 for a value of none.
    qsizetype documentBytes() const;

private:
    friend class DecodedJson;
    struct Document;
    JsonValue(std::shared_ptr<const Document> owner, simdjson::dom::element element)
        : m_owner(std::move(owner)), m_element(element)
    {}

    std::shared_ptr<const Document> m_owner;
    simdjson::dom::element m_element;
};

// The parsers one owner (a server's HTTP client) decodes its bodies with. A
// parser keeps its buffers from one body to the next, sized for the largest
// body so far, so a body after the first costs no allocation and touches no
// fresh pages. A decoded body holds its parser until the last value read from
// it is gone; a parse while every parser is held (on another thread, or a
// body still being read) gets a new one. At most kMaxIdle idle parsers are
// kept, and none sized for bodies over 2 MiB: a parser's buffers take about
// fourteen times the body, and a big library answer's would stay resident
// for the life of the client. Any thread; the pool may go before the
// bodies it decoded (their parsers are then freed).
class APP_EXPORT JsonParserPool : public std::enable_shared_from_this<JsonParserPool>
{
public:
    static constexpr std::size_t kMaxIdle = 1;

    // One parser for one body; it goes back to its pool (if any is left) when
    // the lease ends.
    class APP_EXPORT Lease
    {
    public:
        // A parser of no pool, freed when the lease ends.
        static Lease unpooled();
        Lease(Lease &&) = default;
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        simdjson::dom::parser &parser() const { return *m_parser; }

    private:
        friend class JsonParserPool;
        Lease(std::unique_ptr<simdjson::dom::parser> parser, std::weak_ptr<JsonParserPool> pool)
            : m_parser(std::move(parser)), m_pool(std::move(pool))
        {}
        std::unique_ptr<simdjson::dom::parser> m_parser;
        std::weak_ptr<JsonParserPool> m_pool;
    };

    static std::shared_ptr<JsonParserPool> create();
    JsonParserPool(const JsonParserPool &) = delete;
    JsonParserPool &operator=(const JsonParserPool &) = delete;

    // An idle parser, or a new one when none is idle.
    Lease lease();
    // The idle parsers kept now.
    std::size_t idleCount() const;

private:
    JsonParserPool() = default;
    void giveBack(std::unique_ptr<simdjson::dom::parser> parser);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<simdjson::dom::parser>> m_idle;
};

// Decodes JSON bodies from outside with simdjson.
class APP_EXPORT DecodedJson
{
public:
    // Parses `utf8` into a value owning its parser and document. Malformed
    // UTF-8 inside is replaced as a lenient text decoding would. Throws
    // JsonBodyError on malformed JSON or nesting deeper than kMaxJsonDepth.
    static JsonValue parse(QByteArrayView utf8);
    // The same with a parser of `pool` (a null pool: a parser of its own).
    static JsonValue parse(QByteArrayView utf8, const std::shared_ptr<JsonParserPool> &pool);
};

// The decoded body of a response: nothing (an empty body), a JSON value, or
// the body text.
class APP_EXPORT ResponseData
{
public:
    ResponseData() = default;
    explicit ResponseData(JsonValue json) : m_value(std::move(json)) {}
    explicit ResponseData(QString text) : m_value(std::move(text)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isJson() const { return std::holds_alternative<JsonValue>(m_value); }
    bool isText() const { return std::holds_alternative<QString>(m_value); }
    // The JSON value; a null value unless isJson().
    JsonValue json() const;
    // The body text; for JSON its compact text; empty for none.
    QString text() const;

private:
    std::variant<std::monostate, JsonValue, QString> m_value;
};

} // namespace zorvan
