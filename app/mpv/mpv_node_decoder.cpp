/*
 * Turns a value from the runner into a list or map of bounded size, or into nothing. A value that
 * is already structured is only measured; a string is scanned as raw text first, then parsed as
 * JSON, converted and measured like the other. The text scan has to precede the parse, since it
 * bounds the nesting that the recursive conversion then follows. No state is kept between calls,
 * and a refusal, a failed parse and an exception all end as an empty optional.
 */
#include "app/mpv/mpv_node_decoder.h"

#include "app/mpv/mpv_log.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"

#include <cmath>
#include <vector>

namespace zorvan {

namespace {

// Recurses once per nesting level, which is why decode() checks the depth of the text before it
// gets here.
engine::Value fromJson(const Json &json)
{
    switch (json.type()) {
    case Json::value_t::boolean:
        return engine::Value(json.get<bool>());
    case Json::value_t::number_integer:
        return engine::Value(qint64(json.get<std::int64_t>()));
    // Integers above the signed 64-bit range become doubles and may lose exactness:
    // 9223372036854775807 stays a qint64, 9223372036854775808 turns into a double.
    case Json::value_t::number_unsigned: {
        const auto v = json.get<std::uint64_t>();
        return v <= std::uint64_t(std::numeric_limits<qint64>::max()) ? engine::Value(qint64(v))
                                                                      : engine::Value(double(v));
    }
    case Json::value_t::number_float:
        return engine::Value(json.get<double>());
    case Json::value_t::string:
        return engine::Value::fromUtf8(json.get_ref<const std::string &>());
    case Json::value_t::array: {
        engine::ValueList list;
        list.reserve(qsizetype(json.size()));
        for (const Json &item : json)
            list.append(fromJson(item));
        return engine::Value(list);
    }
    case Json::value_t::object: {
        engine::ValueMap map;
        for (const auto &[key, item] : json.items())
            map.insert(QString::fromStdString(key), fromJson(item));
        return engine::Value(map);
    }
    // JSON null ends here, as does any other kind without a counterpart: a null value, not a
    // failure.
    default:
        return engine::Value();
    }
}

} // namespace

std::optional<engine::ValueList> MpvNodeDecoder::decodeList(const engine::Value &value)
{
    auto decoded = decode(value);
    if (!decoded || !decoded->isList())
        return std::nullopt;
    return decoded->toList();
}

std::optional<engine::ValueMap> MpvNodeDecoder::decodeMap(const engine::Value &value)
{
    auto decoded = decode(value);
    if (!decoded || !decoded->isMap())
        return std::nullopt;
    return decoded->toMap();
}

std::optional<engine::Value> MpvNodeDecoder::decode(const engine::Value &value)
{
    if (value.isList() || value.isMap())
        return isBoundedStructure(value) ? std::optional(value) : std::nullopt;
    if (!value.isString() || value.asString().isEmpty() || !isPlausiblyBoundedJson(value.asString()))
        return std::nullopt;
    // A value that fails to decode is dropped like any malformed payload: the
    // subscription it came on keeps running.
    try {
        const std::optional<Json> json = tryParseJson(value.asString());
        if (!json)
            return std::nullopt;
        // Measured again after the conversion, because the scan counts only commas and brackets;
        // the text bytes and the exact number of nodes are known only now.
        engine::Value converted = fromJson(*json);
        return isBoundedStructure(converted) ? std::optional(std::move(converted)) : std::nullopt;
    } catch (...) {
        appLogger(lcPlayer())
                .debug(QStringLiteral("Dropped a libmpv node that could not be decoded"),
                       errorText(std::current_exception()));
        return std::nullopt;
    }
}

// Counts commas and brackets outside string literals, so ["a,b"] has no comma and depth 1. Kinds
// of bracket are not matched: "[}" passes here and is left to the parser to reject.
bool MpvNodeDecoder::isPlausiblyBoundedJson(const QString &text)
{
    if (text.size() > kMaxJsonUnits)
        return false;
    bool inString = false;
    bool escape = false;
    int commas = 0;
    int depth = 0;
    for (QChar c : text) {
        if (inString) {
            if (escape)
                escape = false;
            else if (c == u'\\')
                escape = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            inString = true;
            break;
        case u',':
            if (++commas >= kMaxNodes)
                return false;
            break;
        case u'[':
        case u'{':
            if (++depth > kMaxDepth)
                return false;
            break;
        case u']':
        case u'}':
            if (--depth < 0)
                return false;
            break;
        default:
            break;
        }
    }
    // An open string or bracket at the end means cut-off text, refused before the parser sees it.
    return !inString && depth == 0;
}

bool MpvNodeDecoder::isBoundedStructure(const engine::Value &root)
{
    // An explicit stack in place of recursion keeps the call depth constant however deeply the
    // payload nests. The root has depth 0, so 32 lists inside one another pass when the innermost
    // is empty, while a number in it would sit at depth 32 and is refused.
    std::vector<std::pair<const engine::Value *, int>> stack{{&root, 0}};
    qint64 nodes = kMaxNodes;
    qint64 bytes = kMaxTextBytes;
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (nodes == 0 || depth >= kMaxDepth)
            return false;
        --nodes;
        switch (node->type()) {
        case engine::ValueType::string: {
            // The byte budget is shared by the whole structure, map keys included; each text is
            // measured against what is left.
            const auto length = utf8LengthAtMost(node->asString(), bytes);
            if (!length)
                return false;
            bytes -= *length;
            break;
        }
        case engine::ValueType::float64:
            if (!std::isfinite(node->toDouble()))
                return false;
            break;
        case engine::ValueType::list: {
            const engine::ValueList &list = node->toList();
            if (list.size() > nodes)
                return false;
            // Pushed in reverse so that items are popped in their own order.
            for (auto it = list.crbegin(); it != list.crend(); ++it)
                stack.emplace_back(&*it, depth + 1);
            break;
        }
        case engine::ValueType::map: {
            const engine::ValueMap &map = node->toMap();
            if (map.size() > nodes)
                return false;
            std::vector<const engine::Value *> values;
            for (const auto &[key, value] : map) {
                const auto length = utf8LengthAtMost(key, bytes);
                if (!length)
                    return false;
                bytes -= *length;
                values.push_back(&value);
            }
            for (auto it = values.rbegin(); it != values.rend(); ++it)
                stack.emplace_back(*it, depth + 1);
            break;
        }
        case engine::ValueType::null:
        case engine::ValueType::boolean:
        case engine::ValueType::int32:
        case engine::ValueType::int64:
            break;
        default:
            return false;
        }
    }
    return true;
}

// A surrogate pair counts 4 bytes and takes two units; an unpaired surrogate counts 3, as the
// replacement character U+FFFD would. "a", "é" and "€" together give 1 + 2 + 3 = 6, which a limit
// of 5 refuses.
std::optional<qint64> MpvNodeDecoder::utf8LengthAtMost(const QString &text, qint64 limit)
{
    qint64 count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u <= 0x7F)
            count += 1;
        else if (u <= 0x7FF)
            count += 2;
        else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text.at(i + 1).unicode() >= 0xDC00
                 && text.at(i + 1).unicode() <= 0xDFFF) {
            count += 4;
            ++i;
        } else
            count += 3;
        if (count > limit)
            return std::nullopt;
    }
    return count;
}

} // namespace zorvan
