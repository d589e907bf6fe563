/*
 * Turns libmpv's property data into values the channels can carry. A property event is first
 * viewed as a node, which still points into the event, and valueFromNode then copies that node
 * recursively into an independent value. The conversion must therefore finish before the next wait
 * for an event on the same handle, which invalidates the event's data. One budget is passed by
 * reference through the whole recursion, so sibling branches draw on the same limits.
 */
#include "runner/player/mpv_values.h"

#include "runner/utf8.h"

#include <cstring>
#include <optional>

namespace zorvan::runner {

// Gives MPV_FORMAT_NONE for unknown text, so callers can tell a bad request from a usable format.
mpv_format parseObserveFormat(const QString &text)
{
    if (text == QLatin1String("string"))
        return MPV_FORMAT_STRING;
    if (text == QLatin1String("flag") || text == QLatin1String("bool"))
        return MPV_FORMAT_FLAG;
    if (text == QLatin1String("int64"))
        return MPV_FORMAT_INT64;
    if (text == QLatin1String("double"))
        return MPV_FORMAT_DOUBLE;
    if (text == QLatin1String("node"))
        return MPV_FORMAT_NODE;
    return MPV_FORMAT_NONE;
}

mpv_node nodeFromPropertyEvent(const mpv_event_property *property)
{
    mpv_node node{};
    // Stays in place for unsupported formats and for a node without data; valueFromNode turns it
    // into null.
    node.format = MPV_FORMAT_NONE;
    if (!property)
        return node;
    const void *data = property->data;
    switch (property->format) {
    case MPV_FORMAT_STRING:
        node.format = MPV_FORMAT_STRING;
        node.u.string = data ? *static_cast<char *const *>(data) : nullptr;
        break;
    case MPV_FORMAT_FLAG:
        node.format = MPV_FORMAT_FLAG;
        node.u.flag = data ? *static_cast<const int *>(data) : 0;
        break;
    case MPV_FORMAT_INT64:
        node.format = MPV_FORMAT_INT64;
        node.u.int64 = data ? *static_cast<const int64_t *>(data) : 0;
        break;
    case MPV_FORMAT_DOUBLE:
        node.format = MPV_FORMAT_DOUBLE;
        node.u.double_ = data ? *static_cast<const double *>(data) : 0.0;
        break;
    case MPV_FORMAT_NODE:
        if (data)
            node = *static_cast<const mpv_node *>(data);
        break;
    default:
        break;
    }
    return node;
}

namespace {

// The text made valid UTF-8, or nothing when it does not fit the remaining budget.
std::optional<QString> budgetedText(const char *text, ConversionBudget &budget)
{
    // Looks at most one byte past what is left, so an overlong text is refused without being
    // scanned to its end. With 10 bytes left, a text of 50 bytes measures as 11 and is rejected,
    // and the budget stays at 10.
    const std::size_t length = strnlen(text, budget.text + 1);
    if (length > budget.text)
        return std::nullopt;
    // Counts the bytes as libmpv sent them, before the repair, which may change the length.
    budget.text -= length;
    return QString::fromStdString(repairUtf8(text, length));
}

} // namespace

engine::Value valueFromNode(const mpv_node *node, int depth, ConversionBudget &budget)
{
    // With a first call at depth 0, levels 0 to 31 are converted and anything at level 32 becomes
    // null.
    if (!node || depth >= ConversionBudget::kMaxDepth || budget.nodes <= 0)
        return {};
    // Arrays and maps count as nodes too: a list of three flags uses four.
    --budget.nodes;
    switch (node->format) {
    case MPV_FORMAT_STRING:
        if (auto text = node->u.string ? budgetedText(node->u.string, budget) : std::nullopt)
            return engine::Value(std::move(*text));
        return {};
    case MPV_FORMAT_FLAG:
        return engine::Value(node->u.flag != 0);
    case MPV_FORMAT_INT64:
        return engine::Value(qint64(node->u.int64));
    case MPV_FORMAT_DOUBLE:
        return engine::Value(node->u.double_);
    case MPV_FORMAT_NODE_ARRAY: {
        const mpv_node_list *list = node->u.list;
        // The count is checked before reserve, so a bad one can neither cause a huge allocation
        // nor run the loop over absent values.
        if (!list || list->num < 0 || list->num > ConversionBudget::kMaxNodes || (list->num > 0 && !list->values))
            return {};
        engine::ValueList out;
        out.reserve(list->num);
        // An item that cannot be converted is still appended as null, so the later items keep
        // their positions.
        for (int i = 0; i < list->num; ++i)
            out.append(valueFromNode(&list->values[i], depth + 1, budget));
        return engine::Value(std::move(out));
    }
    case MPV_FORMAT_NODE_MAP: {
        const mpv_node_list *list = node->u.list;
        if (!list || list->num < 0 || list->num > ConversionBudget::kMaxNodes
            || (list->num > 0 && (!list->values || !list->keys)))
            return {};
        engine::ValueMap out;
        out.reserve(list->num);
        for (int i = 0; i < list->num; ++i) {
            const auto key = list->keys[i] ? budgetedText(list->keys[i], budget) : std::nullopt;
            // Without a usable key the entry has no place, so the whole map becomes null; a value
            // that fails only leaves null under its key.
            if (!key)
                return {};
            out.insert(*key, valueFromNode(&list->values[i], depth + 1, budget));
        }
        return engine::Value(std::move(out));
    }
    default:
        return {};
    }
}

engine::Value displayModeToValue(const zorvan::runner::DisplayMode &mode)
{
    return engine::ValueMap{{QStringLiteral("width"), mode.width},
                            {QStringLiteral("height"), mode.height},
                            {QStringLiteral("refreshRate"), mode.refreshRate}};
}

engine::Value makeEventMap(const char *name, const engine::ValueMap &data)
{
    engine::ValueMap event{{QStringLiteral("type"), "event"}, {QStringLiteral("name"), name}};
    if (!data.isEmpty())
        event.insert(QStringLiteral("data"), data);
    return event;
}

engine::Value textValue(const char *text)
{
    return engine::Value::fromUtf8(repairUtf8(text));
}

} // namespace zorvan::runner
