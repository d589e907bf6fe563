#pragma once

// Bounded reading of the structured values (libmpv nodes) the runner sends:
// size, node count, depth and text bytes are checked before a value is walked
// or parsed, so a huge or deeply nested payload costs one linear scan.

#include "app/utils/export.h"

#include "engine/channel_value.h"

#include <optional>

namespace zorvan {

class APP_EXPORT MpvNodeDecoder
{
public:
    static constexpr qsizetype kMaxJsonUnits = 16'777'216;
    static constexpr int kMaxNodes = 16'384;
    static constexpr int kMaxDepth = 32;
    static constexpr qint64 kMaxTextBytes = 16'777'216;

    // The value as a list or map, or none: a structure within the limits, or
    // JSON text of one. A failure of any kind gives none.
    static std::optional<engine::ValueList> decodeList(const engine::Value &value);
    static std::optional<engine::ValueMap> decodeMap(const engine::Value &value);

    static bool isPlausiblyBoundedJson(const QString &text);
    static bool isBoundedStructure(const engine::Value &root);
    // The UTF-8 length of a UTF-16 text, none once it passes `limit`.
    static std::optional<qint64> utf8LengthAtMost(const QString &text, qint64 limit);

private:
    static std::optional<engine::Value> decode(const engine::Value &value);
};

} // namespace zorvan
