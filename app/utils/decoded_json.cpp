/*
 * Parses JSON text with simdjson and gives typed, read-only access to the result.
 * DecodedJson::parse builds one Document, and each JsonValue taken from it is an element plus a
 * shared pointer that keeps that Document alive. Accessors don't throw on a missing member or
 * another type: they give an empty optional or a null JsonValue, so lookups can be chained.
 * ResponseData offers a body as JSON or as text on top of this.
 */
#include "app/utils/decoded_json.h"

namespace zorvan {

// Elements point into memory owned by `parser`, so the two are kept together. Parsing again with
// the same parser would overwrite what existing values refer to.
struct JsonValue::Document
{
    simdjson::dom::parser parser;
    simdjson::dom::element root;
};

JsonValue::Kind JsonValue::kind() const
{
    // A value without an owner reads as null. Its element refers to no document, so every accessor
    // must test the owner before touching it.
    if (!m_owner)
        return Kind::null;
    switch (m_element.type()) {
    case simdjson::dom::element_type::ARRAY:
        return Kind::list;
    case simdjson::dom::element_type::OBJECT:
        return Kind::object;
    case simdjson::dom::element_type::INT64:
    // simdjson uses this type for integers too big for a signed 64-bit value. 9223372036854775808
    // is therefore of kind integer, yet integer() gives none and number() gives it as a double.
    case simdjson::dom::element_type::UINT64:
        return Kind::integer;
    case simdjson::dom::element_type::DOUBLE:
        return Kind::real;
    case simdjson::dom::element_type::STRING:
        return Kind::text;
    case simdjson::dom::element_type::BOOL:
        return Kind::boolean;
    case simdjson::dom::element_type::NULL_VALUE:
        return Kind::null;
    }
    return Kind::null;
}

// The view points into the document and is valid only while some JsonValue of it lives; text()
// makes a copy.
std::optional<std::string_view> JsonValue::utf8() const
{
    std::string_view view;
    if (!m_owner || m_element.get_string().get(view) != simdjson::SUCCESS)
        return std::nullopt;
    return view;
}

std::optional<QString> JsonValue::text() const
{
    const std::optional<std::string_view> view = utf8();
    if (!view)
        return std::nullopt;
    return QString::fromUtf8(view->data(), qsizetype(view->size()));
}

std::optional<qint64> JsonValue::integer() const
{
    if (!m_owner)
        return std::nullopt;
    int64_t value = 0;
    if (m_element.is_int64() && m_element.get_int64().get(value) == simdjson::SUCCESS)
        return value;
    return std::nullopt; // reals and integers beyond 64 signed bits are not integers here
}

std::optional<double> JsonValue::real() const
{
    double value = 0;
    // The type is tested first because get_double() also converts integers. So 3 gives none here
    // but 3.0 from number(), while 3.5 is given by both.
    if (!m_owner || m_element.type() != simdjson::dom::element_type::DOUBLE
        || m_element.get_double().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<double> JsonValue::number() const
{
    double value = 0;
    if (!m_owner || !m_element.is_number() || m_element.get_double().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<bool> JsonValue::boolean() const
{
    bool value = false;
    if (!m_owner || m_element.get_bool().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

JsonValue JsonValue::member(std::string_view name) const
{
    simdjson::dom::object object;
    // A missing member and one holding JSON null both read as null; has() tells them apart.
    if (!m_owner || m_element.get_object().get(object) != simdjson::SUCCESS)
        return {};
    simdjson::dom::element child;
    if (object.at_key(name).get(child) != simdjson::SUCCESS)
        return {};
    return JsonValue(m_owner, child);
}

bool JsonValue::has(std::string_view name) const
{
    simdjson::dom::object object;
    simdjson::dom::element child;
    return m_owner && m_element.get_object().get(object) == simdjson::SUCCESS
            && object.at_key(name).get(child) == simdjson::SUCCESS;
}

qsizetype JsonValue::size() const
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

QList<JsonValue> JsonValue::list() const
{
    QList<JsonValue> out;
    // The size only reserves room, and is asked for lists alone because size() also counts an
    // object's members.
    out.reserve(isList() ? size() : 0);
    forEachElement([&](const JsonValue &v) { out.append(v); });
    return out;
}

QByteArray JsonValue::toJson() const
{
    if (!m_owner)
        return QByteArrayLiteral("null");
    const std::string text = simdjson::minify(m_element);
    return QByteArray(text.data(), qsizetype(text.size()));
}

JsonValue DecodedJson::parse(QByteArrayView utf8)
{
    // simdjson must not be handed the null data of an empty view.
    if (utf8.isEmpty())
        throw JsonBodyError(QStringLiteral("Invalid JSON: ")
                            + QString::fromUtf8(simdjson::error_message(simdjson::EMPTY)));
    auto document = std::make_shared<JsonValue::Document>();
    auto attempt = [&](QByteArrayView bytes) {
        // Allocating up front is what applies kMaxJsonDepth; parse() alone would use simdjson's
        // own limit.
        if (const auto error = document->parser.allocate(std::size_t(bytes.size()), std::size_t(kMaxJsonDepth)))
            return error;
        // `true` lets simdjson copy the input into a buffer with the padding it needs, so `bytes`
        // need not outlive the call.
        return document->parser.parse(bytes.data(), std::size_t(bytes.size()), true).get(document->root);
    };
    simdjson::error_code error = attempt(utf8);
    if (error == simdjson::UTF8_ERROR) {
        // Replace the malformed sequences and read the text again.
        const QByteArray repaired = QString::fromUtf8(utf8).toUtf8();
        // The repaired text can be longer, as one bad byte becomes the three bytes of U+FFFD, so
        // the attempt allocates again for the new size.
        error = attempt(repaired);
    }
    if (error == simdjson::DEPTH_ERROR)
        throw JsonBodyError(QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth));
    if (error)
        throw JsonBodyError(QStringLiteral("Invalid JSON: ") + QString::fromUtf8(simdjson::error_message(error)));
    // Copied before the call below, where `document` may already be moved from when its root is
    // read.
    const simdjson::dom::element root = document->root;
    return JsonValue(std::move(document), root);
}

JsonValue ResponseData::json() const
{
    if (const JsonValue *value = std::get_if<JsonValue>(&m_value))
        return *value;
    return {};
}

QString ResponseData::text() const
{
    if (const QString *text = std::get_if<QString>(&m_value))
        return *text;
    // The JSON is written out again in minified form, so its spacing can differ from the text that
    // was parsed.
    if (const JsonValue *value = std::get_if<JsonValue>(&m_value))
        return QString::fromUtf8(value->toJson());
    return {};
}

} // namespace zorvan
