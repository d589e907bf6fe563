#pragma once

#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_view.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zorvan::test {

// A JSON text as either tree the Plex readers take: the same case runs on a
// decoded answer and on a cached copy.
template <JsonTree V>
V jsonTree(std::string_view text)
{
    if constexpr (std::is_same_v<V, Json>)
        return parseJson(text);
    else
        return DecodedJson::parse(QByteArrayView(text.data(), qsizetype(text.size())));
}

using BothJsonTrees = ::testing::Types<JsonValue, Json>;

} // namespace zorvan::test
