/*
 * Checks that file details are read from the media sources already held in an item's raw JSON,
 * without asking the server.
 */
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

TEST(JellyfinFileInfo, AnItemThatCarriesItsSourcesNeedsNoRequest)
{
    JellyfinClientFixture f;
    const MediaItem item = MediaItem::create(
            MediaBackend::jellyfin, QStringLiteral("i1"), MediaKind::movie,
            {.raw = SharedJson(parseJson(QStringLiteral(R"({"MediaSources": [{"Id": "ms1", "Container": "mkv"}]})")))});
    const std::optional<MediaFileInfo> info = runTask(f.client->playback().getFileInfo(item));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->versions.size(), 1);
    EXPECT_EQ(info->versions[0].container, QStringLiteral("mkv"));
    // The result alone could also have come from a server answer; the empty request log proves
    // that the item's own data was enough.
    EXPECT_TRUE(f.sent().isEmpty());
}

} // namespace
