/*
 * Decodes JSON bodies with simdjson and gives out values that read the decoded document in place.
 * DecodedJson::parse leases a parser, from a pool when one is given, and stores it with the root
 * in a Document. The JsonValues taken from it share that Document, so its parser is not reused
 * while one of them lives. When the last is gone, the lease returns the parser to its pool. A
 * JsonValue without a Document acts as null, so member lookups can be chained without checks.
 */
#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_element.h"

#include <functional>

namespace zorvan {

// simdjson elements point into memory owned by the parser that made them. Parsing again with it,
// or destroying it, would invalidate them, hence the lease is kept beside the root.
struct JsonValue::Document
{
    explicit Document(JsonParserPool::Lease leased) : lease(std::move(leased)) {}
    JsonParserPool::Lease lease;
    simdjson::dom::element root;
    qsizetype bytes = 0; // of the text it was decoded from
};

// The empty pool pointer makes the destructor find no pool, so the parser is simply destroyed.
JsonParserPool::Lease JsonParserPool::Lease::unpooled()
{
    return Lease(std::make_unique<simdjson::dom::parser>(), {});
}

// The pool is held weakly: documents may outlive it, and their parsers are then freed here.
JsonParserPool::Lease::~Lease()
{
    if (!m_parser)
        return;
    if (const std::shared_ptr<JsonParserPool> pool = m_pool.lock())
        pool->giveBack(std::move(m_parser));
}

// weak_from_this() in lease() needs a pool owned by a shared_ptr; otherwise it yields an empty
// pointer and no parser would come back.
std::shared_ptr<JsonParserPool> JsonParserPool::create()
{
    return std::shared_ptr<JsonParserPool>(new JsonParserPool());
}

JsonParserPool::Lease JsonParserPool::lease()
{
    std::unique_ptr<simdjson::dom::parser> parser;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            parser = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    // Created after the lock is released, so the allocation does not hold up other threads.
    if (!parser)
        parser = std::make_unique<simdjson::dom::parser>();
    return Lease(std::move(parser), weak_from_this());
}

std::size_t JsonParserPool::idleCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_idle.size();
}

// The largest body a kept parser may be sized for: its buffers take about
// fourteen times the body, and the pages a body touched stay resident.
constexpr std::size_t kMaxKeptParserCapacity = std::size_t(2) << 20;

// A parser sized above 2 MiB (2,097,152 bytes), or one that finds the idle list full, is freed
// instead of kept.
void JsonParserPool::giveBack(std::unique_ptr<simdjson::dom::parser> parser)
{
    if (parser->capacity() > kMaxKeptParserCapacity)
        return;
    const std::lock_guard lock(m_mutex);
    if (m_idle.size() < kMaxIdle)
        m_idle.push_back(std::move(parser));
}

JsonValue::Kind JsonValue::kind() const
{
    return m_owner ? json_element::kindOf(m_element) : Kind::null;
}

std::optional<std::string_view> JsonValue::utf8() const
{
    return m_owner ? json_element::utf8Of(m_element) : std::nullopt;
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
    return m_owner ? json_element::integerOf(m_element) : std::nullopt;
}

std::optional<double> JsonValue::real() const
{
    return m_owner ? json_element::realOf(m_element) : std::nullopt;
}

std::optional<double> JsonValue::number() const
{
    return m_owner ? json_element::numberOf(m_element) : std::nullopt;
}

std::optional<bool> JsonValue::boolean() const
{
    return m_owner ? json_element::booleanOf(m_element) : std::nullopt;
}

// The child shares the document, so holding on to one small member keeps the whole decoded body in
// memory. A missing name gives a null value; has() tells that apart from a member that is present
// and null.
JsonValue JsonValue::member(std::string_view name) const
{
    simdjson::dom::object object;
    if (!m_owner || m_element.get_object().get(object) != simdjson::SUCCESS)
        return {};
    simdjson::dom::element child;
    if (!json_element::memberOf(object, name, child))
        return {};
    return JsonValue(m_owner, child);
}

bool JsonValue::has(std::string_view name) const
{
    simdjson::dom::object object;
    simdjson::dom::element child;
    return m_owner && m_element.get_object().get(object) == simdjson::SUCCESS
            && json_element::memberOf(object, name, child);
}

// simdjson's counts saturate at 0xFFFFFF (16,777,215), so a larger list or object reports that
// number. list() uses the count only to reserve space.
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
    out.reserve(isList() ? size() : 0);
    forEachElement([&](const JsonValue &v) { out.append(v); });
    return out;
}

// The size of the whole text, even when asked of a nested value.
qsizetype JsonValue::documentBytes() const
{
    return m_owner ? m_owner->bytes : 0;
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
    return parse(utf8, nullptr);
}

JsonValue DecodedJson::parse(QByteArrayView utf8, const std::shared_ptr<JsonParserPool> &pool)
{
    // simdjson must not be handed the null data of an empty view.
    if (utf8.isEmpty())
        throw JsonBodyError(QStringLiteral("Invalid JSON: ")
                            + QString::fromUtf8(simdjson::error_message(simdjson::EMPTY)));
    auto document = std::make_shared<JsonValue::Document>(pool ? pool->lease() : JsonParserPool::Lease::unpooled());
    simdjson::dom::parser &parser = document->lease.parser();
    auto attempt = [&](QByteArrayView bytes) {
        // Runs a second time when the text is repaired, so the size is taken anew: U+FFFD needs
        // three bytes, and a 100-byte text with one stray FF byte grows to 102.
        const std::size_t size = std::size_t(bytes.size());
        // A parser kept from an earlier body keeps its buffers when they are large enough.
        if (parser.capacity() < size || parser.max_depth() != std::size_t(kMaxJsonDepth)) {
            if (const auto error = parser.allocate(size, std::size_t(kMaxJsonDepth)))
                return error;
        }
        // The last argument lets simdjson copy the input into a padded buffer, as it reads beyond
        // the end. The decoded document does not refer to `bytes`, so `repaired` may go out of
        // scope.
        return parser.parse(bytes.data(), size, true).get(document->root);
    };
    simdjson::error_code error = attempt(utf8);
    if (error == simdjson::UTF8_ERROR) {
        // Replace the malformed sequences and read the text again.
        const QByteArray repaired = QString::fromUtf8(utf8).toUtf8();
        error = attempt(repaired);
    }
    if (error == simdjson::DEPTH_ERROR)
        throw JsonBodyError(QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth));
    if (error)
        throw JsonBodyError(QStringLiteral("Invalid JSON: ") + QString::fromUtf8(simdjson::error_message(error)));
    document->bytes = utf8.size();
    // Copied out first, because `document` may already be empty by the time a second argument
    // reads through it.
    const simdjson::dom::element root = document->root;
    return JsonValue(std::move(document), root);
}

JsonValue ResponseData::json() const
{
    if (const JsonValue *value = std::get_if<JsonValue>(&m_value))
        return *value;
    return {};
}

// A JSON body is written out again in compact form, so its spacing can differ from what was
// received.
QString ResponseData::text() const
{
    if (const QString *text = std::get_if<QString>(&m_value))
        return *text;
    if (const JsonValue *value = std::get_if<JsonValue>(&m_value))
        return QString::fromUtf8(value->toJson());
    return {};
}

} // namespace zorvan
