#pragma once

#include "engine/channel_value.h"
#include "runner/display/display_backend.h"

#include <mpv/client.h>

#include <QString>

#include <cstddef>

namespace zorvan::runner {

// Limits of one conversion of a property value: nodes converted and bytes of
// text (string values and map keys), shared by all levels of the value.
struct ConversionBudget
{
    static constexpr int kMaxNodes = 16384;
    static constexpr std::size_t kMaxText = 16u * 1024u * 1024u;
    static constexpr int kMaxDepth = 32;
    int nodes = kMaxNodes;
    std::size_t text = kMaxText;
};

// The libmpv format an observation asks for: "string", "flag"/"bool", "int64",
// "double", "node"; anything else (also another letter case) is no format.
mpv_format parseObserveFormat(const QString &text);

// The data of a property-change event as a node of the same format (pointing
// into the event's data); unsupported formats and missing data give no value.
mpv_node nodeFromPropertyEvent(const mpv_event_property *property);

// A libmpv node as a channel value. Past the budget, the depth or a count
// limit, or for a format without a mapping, the value (or item) is null; texts
// are made valid UTF-8.
engine::Value valueFromNode(const mpv_node *node, int depth, ConversionBudget &budget);

// {"width", "height", "refreshRate"} as 32-bit integers.
engine::Value displayModeToValue(const zorvan::runner::DisplayMode &mode);

// The event map of the player's event channel: {"type": "event", "name": name}
// plus "data" when the data map has members.
engine::Value makeEventMap(const char *name, const engine::ValueMap &data);

// Text from libmpv as a channel string, made valid UTF-8.
engine::Value textValue(const char *text);

} // namespace zorvan::runner
