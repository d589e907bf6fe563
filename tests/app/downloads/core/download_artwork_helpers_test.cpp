#include "app/downloads/core/download_artwork_helpers.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(DownloadArtworkHelpers, StorageKeysDropTheAccessKey)
{
    const struct
    {
        const char *input;
        const char *key;
    } cases[] = {
            {"/library/metadata/1/thumb/99", "/library/metadata/1/thumb/99"},
            {"https://h/Items/1/Images/Primary?api_key=secret", "https://h/Items/1/Images/Primary"},
            {"https://h/Items/1/Images/Primary?tag=a&api_key=secret&maxWidth=300",
             "https://h/Items/1/Images/Primary?tag=a&maxWidth=300"},
            {"https://h/p.jpg?x=1", "https://h/p.jpg?x=1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(artworkStorageKey(QString::fromLatin1(c.input)), QString::fromLatin1(c.key)) << c.input;
}

TEST(DownloadArtworkHelpers, SpecsFollowTheFourPathsInOrder)
{
    const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie,
                                             {.thumbPath = QStringLiteral("/t"),
                                              .artPath = QStringLiteral("/a"),
                                              .clearLogoPath = QStringLiteral(""),
                                              .backgroundSquarePath = QStringLiteral("/skip")});
    const QList<DownloadArtworkSpec> specs = buildArtworkSpecs(item, [](const QString &path) {
        return path == u"/skip" ? QString() : QStringLiteral("http://h") + path + QStringLiteral("?X-Plex-Token=t");
    });
    ASSERT_EQ(specs.size(), 2);
    EXPECT_EQ(specs[0].storageKey, u"/t");
    EXPECT_EQ(specs[0].url, u"http://h/t?X-Plex-Token=t");
    EXPECT_EQ(specs[1].storageKey, u"/a");
}
