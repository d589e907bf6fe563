#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_element.h"
#include "app/utils/text/short_text.h"

#include <atomic>
#include <functional>
#include <thread>

namespace zorvan {

struct JsonValue::Document
{
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // The thread that may use the pool: none until one asks for it.
    mutable std::atomic<std::thread::id> poolThread{};
    mutable std::unique_ptr<TextPool> pool;
};

namespace {

constexpr std::size_t kFirstPoolCapacity = 64;

// Open addressing over a power-of-two table, half full at most.
template <typename Entry, typename IsEmpty, typename HashOf>
void growTable(std::vector<Entry> &table, IsEmpty isEmpty, HashOf hashOf)
{
    std::vector<Entry> old = std::move(table);
    table = std::vector<Entry>(old.empty() ? kFirstPoolCapacity : old.size() * 2);
    const std::size_t mask = table.size() - 1;
    for (Entry &entry : old) {
        if (isEmpty(entry))
            continue;
        std::size_t i = hashOf(entry) & mask;
        while (!isEmpty(table[i]))
            i = (i + 1) & mask;
        table[i] = std::move(entry);
    }
}

// Most pooled texts (codecs, languages, ids, names) are short: their two end
// words cover them whole, and only a longer one takes the full hash.
std::size_t hashOf(std::string_view utf8)
{
    return std::size_t(utf8.size() <= 16 ? short_text::endsHash(utf8) : short_text::hash(utf8));
}

std::size_t hashOf(QStringView text)
{
    return std::size_t(short_text::hash(reinterpret_cast<const char *>(text.utf16()),
                                        std::size_t(text.size()) * sizeof(char16_t)));
}

} // namespace

QString TextPool::text(std::string_view utf8)
{
    if (utf8.empty())
        return QString::fromUtf8(utf8.data(), 0);
    if ((m_utf8Count + 1) * 2 > m_utf8.size()) {
        growTable(
                m_utf8, [](const Utf8Entry &e) { return e.key.data() == nullptr; },
                [](const Utf8Entry &e) { return hashOf(e.key); });
    }
    const std::size_t mask = m_utf8.size() - 1;
    std::size_t i = hashOf(utf8) & mask;
    for (; m_utf8[i].key.data(); i = (i + 1) & mask) {
        if (short_text::equal(m_utf8[i].key, utf8))
            return m_utf8[i].value;
    }
    m_utf8[i] = {utf8, QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))};
    ++m_utf8Count;
    return m_utf8[i].value;
}

QString TextPool::intern(QStringView text)
{
    if (text.isEmpty())
        return text.toString();
    if ((m_utf16Count + 1) * 2 > m_utf16.size())
        growTable(
                m_utf16, [](const QString &e) { return e.isNull(); }, [](const QString &e) { return hashOf(e); });
    const std::size_t mask = m_utf16.size() - 1;
    std::size_t i = hashOf(text) & mask;
    for (; !m_utf16[i].isNull(); i = (i + 1) & mask) {
        const QString &entry = m_utf16[i];
        if (entry.size() == text.size()
            && short_text::sameBytes(reinterpret_cast<const char *>(entry.utf16()),
                                     reinterpret_cast<const char *>(text.utf16()),
                                     std::size_t(text.size()) * sizeof(char16_t)))
            return entry;
    }
    m_utf16[i] = text.toString();
    ++m_utf16Count;
    return m_utf16[i];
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

std::optional<QString> JsonValue::sharedText() const
{
    const std::optional<std::string_view> view = utf8();
    if (!view)
        return std::nullopt;
    if (TextPool *pool = textPool())
        return pool->text(*view);
    return QString::fromUtf8(view->data(), qsizetype(view->size()));
}

TextPool *JsonValue::textPool() const
{
    if (!m_owner)
        return nullptr;
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id owner = m_owner->poolThread.load(std::memory_order_relaxed);
    if (owner == std::thread::id()
        && m_owner->poolThread.compare_exchange_strong(owner, self, std::memory_order_relaxed))
        owner = self;
    if (owner != self)
        return nullptr;
    if (!m_owner->pool)
        m_owner->pool = std::make_unique<TextPool>();
    return m_owner->pool.get();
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
        if (const auto error = document->parser.allocate(std::size_t(bytes.size()), std::size_t(kMaxJsonDepth)))
            return error;
        return document->parser.parse(bytes.data(), std::size_t(bytes.size()), true).get(document->root);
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
    if (const JsonValue *value = std::get_if<JsonValue>(&m_value))
        return QString::fromUtf8(value->toJson());
    return {};
}

} // namespace zorvan
