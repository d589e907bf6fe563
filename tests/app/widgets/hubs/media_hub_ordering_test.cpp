/*
 * Checks the in-place sort that ranks hubs by where their items' libraries stand in a given
 * library list. Small builders make items, hubs and libraries that share the server id s1 unless
 * told otherwise, so a test spells out only what it varies. The tests then read back the sorted
 * keys and the returned flag, which is true when the order changed.
 */
#include "app/widgets/hubs/media_hub_ordering.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The server id has no default here, because some cases need an item without one: a library is
// matched by server and id together, and std::nullopt makes the sort turn to the hub's id.
MediaItem inLibrary(const QString &id, const std::optional<QString> &serverId, const QString &library)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie, {.libraryId = library, .serverId = serverId});
}

MediaHub hubOf(const QString &key, QList<MediaItem> items, std::optional<QString> serverId = QStringLiteral("s1"))
{
    MediaHub hub;
    hub.hubKey = key;
    hub.serverId = std::move(serverId);
    hub.items = std::move(items);
    return hub;
}

MediaLibrary libraryOnServer(const QString &id, std::optional<QString> serverId = QStringLiteral("s1"))
{
    MediaLibrary l;
    l.id = id;
    l.serverId = std::move(serverId);
    return l;
}

QStringList hubKeys(const QList<MediaHub> &hubs)
{
    QStringList out;
    for (const MediaHub &hub : hubs)
        out << hub.hubKey;
    return out;
}

TEST(MediaHubOrderingTest, HubsFollowTheLibraryOrderAndTiesKeepTheirPlaces)
{
    // Library B has rank 0 and A rank 1. The mixed hub holds both and takes its best rank, 0,
    // which ties with B-hub; it came before B-hub and so stays before it.
    const QString s1 = QStringLiteral("s1");
    QList<MediaHub> hubs = {
            hubOf(QStringLiteral("A-hub"), {inLibrary(QStringLiteral("1"), s1, QStringLiteral("A"))}),
            hubOf(QStringLiteral("mixed"),
                  {inLibrary(QStringLiteral("2"), s1, QStringLiteral("A")),
                   inLibrary(QStringLiteral("3"), s1, QStringLiteral("B"))}),
            hubOf(QStringLiteral("B-hub"), {inLibrary(QStringLiteral("4"), s1, QStringLiteral("B"))}),
    };
    EXPECT_TRUE(sortMediaHubsByLibraryOrder(
            hubs, {libraryOnServer(QStringLiteral("B")), libraryOnServer(QStringLiteral("A"))}));
    EXPECT_EQ(hubKeys(hubs), (QStringList{QStringLiteral("mixed"), QStringLiteral("B-hub"), QStringLiteral("A-hub")}));
    // Already in order: nothing moves.
    EXPECT_FALSE(sortMediaHubsByLibraryOrder(
            hubs, {libraryOnServer(QStringLiteral("B")), libraryOnServer(QStringLiteral("A"))}));
}

TEST(MediaHubOrderingTest, HubsWithoutAKnownLibraryGoLastAndNothingMovesWithoutInput)
{
    const QString s1 = QStringLiteral("s1");
    QList<MediaHub> hubs = {
            // Its item has no library; another's library is not listed.
            hubOf(QStringLiteral("none"),
                  {MediaItem::create(MediaBackend::plex, QStringLiteral("x"), MediaKind::movie)}),
            hubOf(QStringLiteral("other"), {inLibrary(QStringLiteral("5"), s1, QStringLiteral("Z"))}),
            // No server id on the item: the hub's own counts.
            hubOf(QStringLiteral("hubServer"), {inLibrary(QStringLiteral("6"), std::nullopt, QStringLiteral("A"))}),
            // Neither has one: the item does not count.
            hubOf(QStringLiteral("bare"), {inLibrary(QStringLiteral("7"), std::nullopt, QStringLiteral("A"))},
                  std::nullopt),
    };
    // The sort changes its argument, so a copy is kept to show that an empty library list leaves
    // the order alone.
    const QList<MediaHub> incoming = hubs;
    EXPECT_FALSE(sortMediaHubsByLibraryOrder(hubs, {}));
    EXPECT_EQ(hubKeys(hubs), hubKeys(incoming));
    // The lone hub does match a listed library, yet with nothing to trade places with the result
    // is still false.
    QList<MediaHub> single = {hubs[1]};
    EXPECT_FALSE(sortMediaHubsByLibraryOrder(single, {libraryOnServer(QStringLiteral("Z"))}));

    // A library listed twice keeps its first position.
    EXPECT_TRUE(sortMediaHubsByLibraryOrder(hubs,
                                            {libraryOnServer(QStringLiteral("A")), libraryOnServer(QStringLiteral("Z")),
                                             libraryOnServer(QStringLiteral("A"))}));
    // hubServer ranks 0 through A and other ranks 1 through Z. The two unranked hubs follow in
    // their incoming order. Had A's second entry counted, hubServer would rank 2 and land behind
    // other.
    EXPECT_EQ(hubKeys(hubs),
              (QStringList{QStringLiteral("hubServer"), QStringLiteral("other"), QStringLiteral("none"),
                           QStringLiteral("bare")}));
}

} // namespace
} // namespace zorvan
