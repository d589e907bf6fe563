#pragma once

#include "app/utils/export.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_element.h"

#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace zorvan {

// A value inside a decoded body, borrowed from the JsonValue that owns the
// body. It holds no share of the body: a copy is a few words and touches no
// shared count, which is what a reader walking every member of a page pays
// for hundreds of times per row, and what threads reading one page side by
// side would otherwise fight over. It is valid only while the JsonValue it was
// taken from lives; owned() gives a JsonValue of its own to keep past that.
//
// It reads as JsonValue does. The texts shared through sharedText() go
// through the pool it carries, which its reader owns (null: none shared), so
// each thread reading a part of one body can bring its own.
class APP_EXPORT JsonRef
{
public:
    using Kind = JsonValue::Kind;

    JsonRef() = default;
    // `value` must outlive this and every value read from it.
    JsonRef(const JsonValue &value, TextPool *pool) : m_pool(pool), m_element(value.m_element)
    {
        if (value.m_owner)
            m_owner = &value.m_owner;
    }

    Kind kind() const { return m_owner ? json_element::kindOf(m_element) : Kind::null; }
    bool isNull() const { return kind() == Kind::null; }
    bool isObject() const { return kind() == Kind::object; }
    bool isList() const { return kind() == Kind::list; }

    std::optional<std::string_view> utf8() const { return m_owner ? json_element::utf8Of(m_element) : std::nullopt; }
    std::optional<QString> text() const
    {
        const std::optional<std::string_view> view = utf8();
        if (!view)
            return std::nullopt;
        return QString::fromUtf8(view->data(), qsizetype(view->size()));
    }
    // text(), shared through the carried pool when there is one.
    std::optional<QString> sharedText() const
    {
        const std::optional<std::string_view> view = utf8();
        if (!view)
            return std::nullopt;
        if (m_pool)
            return m_pool->text(*view);
        return QString::fromUtf8(view->data(), qsizetype(view->size()));
    }
    TextPool *textPool() const { return m_owner ? m_pool : nullptr; }
    // The same value, its texts shared through `pool` instead.
    JsonRef withPool(TextPool *pool) const { return JsonRef(m_owner, pool, m_element); }

    std::optional<qint64> integer() const { return m_owner ? json_element::integerOf(m_element) : std::nullopt; }
    std::optional<double> real() const { return m_owner ? json_element::realOf(m_element) : std::nullopt; }
    std::optional<double> number() const { return m_owner ? json_element::numberOf(m_element) : std::nullopt; }
    std::optional<bool> boolean() const { return m_owner ? json_element::booleanOf(m_element) : std::nullopt; }

    JsonRef member(std::string_view name) const
    {
        simdjson::dom::object object;
        simdjson::dom::element child;
        if (!m_owner || m_element.get_object().get(object) != simdjson::SUCCESS
            || !json_element::memberOf(object, name, child))
            return {};
        return JsonRef(m_owner, m_pool, child);
    }
    bool has(std::string_view name) const
    {
        simdjson::dom::object object;
        simdjson::dom::element child;
        return m_owner && m_element.get_object().get(object) == simdjson::SUCCESS
                && json_element::memberOf(object, name, child);
    }
    qsizetype size() const
    {
        if (!m_owner)
            return 0;
        simdjson::dom::array array;
        if (m_element.get_array().get(array) == simdjson::SUCCESS)
            return qsizetype(array.size());
        simdjson::dom::object object;
        if (m_element.get_object().get(object) == simdjson::SUCCESS)
            return qsizetype(object.size());
        return 0;
    }

    // fn(const JsonRef &) for each element of a list.
    template <typename Fn>
    void forEachElement(Fn &&fn) const
    {
        simdjson::dom::array array;
        if (!m_owner || m_element.get_array().get(array) != simdjson::SUCCESS)
            return;
        for (simdjson::dom::element element : array) {
            const JsonRef child(m_owner, m_pool, element);
            fn(child);
        }
    }
    // fn(std::string_view name, const JsonRef &) for each member of an object, in order.
    template <typename Fn>
    void forEachMember(Fn &&fn) const
    {
        simdjson::dom::object object;
        if (!m_owner || m_element.get_object().get(object) != simdjson::SUCCESS)
            return;
        for (simdjson::dom::key_value_pair field : object) {
            const JsonRef child(m_owner, m_pool, field.value);
            fn(field.key, child);
        }
    }

    // The same value as a JsonValue sharing ownership of the body.
    JsonValue owned() const
    {
        if (!m_owner)
            return {};
        return JsonValue(*m_owner, m_element);
    }
    QByteArray toJson() const { return owned().toJson(); }

private:
    using Owner = std::shared_ptr<const JsonValue::Document>;
    JsonRef(const Owner *owner, TextPool *pool, simdjson::dom::element element)
        : m_owner(owner), m_pool(pool), m_element(element)
    {}

    // The owner of the JsonValue this was taken from; null for a null value.
    const Owner *m_owner = nullptr;
    TextPool *m_pool = nullptr;
    simdjson::dom::element m_element;
};

} // namespace zorvan
