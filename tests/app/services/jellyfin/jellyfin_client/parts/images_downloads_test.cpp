/*
 * Checks how a thumbnail path becomes a full URL, with the size limits and access token added as
 * query parameters where they belong. The table covers an empty path, server-relative paths and
 * absolute addresses.
 */
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

TEST(JellyfinImages, ThumbnailUrls)
{
    JellyfinClientFixture f;
    const QString base = f.server.baseUrl();
    struct Case
    {
        const char *name;
        QString path;
        std::optional<int> width;
        std::optional<int> height;
        QString expected;
    };
    const Case cases[] = {
            {"empty", QString(), 100, 100, QString()},
            {"sized", QStringLiteral("/Items/i1/Images/Primary?tag=t"), 300, 450,
             base + QStringLiteral("/Items/i1/Images/Primary?tag=t&maxWidth=300&maxHeight=450&api_key=tok-1")},
            {"server's own size kept", QStringLiteral("/Items/i1/Images/Primary?MaxWidth=50"), 300, std::nullopt,
             base + QStringLiteral("/Items/i1/Images/Primary?MaxWidth=50&api_key=tok-1")},
            {"token already there", base + QStringLiteral("/Items/i1/Images/Primary?api_key=other"), std::nullopt,
             std::nullopt, base + QStringLiteral("/Items/i1/Images/Primary?api_key=other")},
            // Another origin never gets the token.
            {"other origin", QStringLiteral("https://images.example/p.jpg"), 300, std::nullopt,
             QStringLiteral("https://images.example/p.jpg?maxWidth=300")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.client->thumbnailUrl(c.path, c.width, c.height), c.expected) << c.name;
}

} // namespace
