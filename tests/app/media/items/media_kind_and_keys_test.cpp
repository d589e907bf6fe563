/*
 * Checks the small parsers that turn text into kinds, server ids, global keys and backends, and
 * how each treats bad input. They differ in strictness: an unknown type word yields a fallback
 * kind, a malformed key yields an empty result, and a blank server id or unknown backend id throws
 * ArgumentError.
 */
#include "app/media/events/global_key_utils.h"
#include "app/media/items/media_kind.h"
#include "app/media/media_backend.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(MediaKind, TranslatesServerTypeWords)
{
    // Letter case is ignored but spaces are not trimmed, so "MOVIE" is a movie while " movie" is
    // unknown. Several words may lead to one kind, as "MusicVideo" and "trailer" both give clip.
    const std::pair<const char *, MediaKind> cases[] = {
            {"MOVIE", MediaKind::movie},       {"Movie", MediaKind::movie},
            {" movie", MediaKind::unknown},    {"Series", MediaKind::show},
            {"MusicVideo", MediaKind::clip},   {"CollectionFolder", MediaKind::folder},
            {"BoxSet", MediaKind::collection}, {"Audio", MediaKind::track},
            {"", MediaKind::unknown},          {"MusicArtist", MediaKind::artist},
            {"trailer", MediaKind::clip},      {"MusicAlbum", MediaKind::album},
    };
    for (const auto &[word, kind] : cases)
        EXPECT_EQ(mediaKindFromString(QString::fromLatin1(word)), kind) << word;
    EXPECT_EQ(mediaKindFromString(std::nullopt), MediaKind::unknown);
    EXPECT_EQ(enumText(MediaKind::episode), QStringLiteral("MediaKind.episode"));
    EXPECT_TRUE(usesLeafWatchCounts(MediaKind::folder));
    EXPECT_FALSE(usesLeafWatchCounts(MediaKind::episode));
}

TEST(ServerId, RefusesBlankTextAndKeepsSpaces)
{
    // Spaces count only for the blank check; the stored value keeps them.
    EXPECT_EQ(ServerId(QStringLiteral("  abc ")).value(), QStringLiteral("  abc "));
    for (const QString &blank : {QStringLiteral("   "), QString()}) {
        try {
            ServerId id(blank);
            ADD_FAILURE() << "accepted blank text";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.name(), QStringLiteral("value"));
            EXPECT_EQ(e.invalidValue(), blank);
            EXPECT_EQ(e.message(), QStringLiteral("ServerId cannot be empty or blank"));
        }
        // The same input that makes the constructor throw gives an empty result here.
        EXPECT_FALSE(ServerId::tryParse(blank));
    }
    EXPECT_FALSE(serverIdOrNull(std::nullopt));
}

TEST(GlobalKey, BuildsAndSplitsAtTheFirstColon)
{
    EXPECT_EQ(buildGlobalKey(u"srv", u"42"), QStringLiteral("srv:42"));
    EXPECT_EQ(buildProfileScopedGlobalKey(u"p1", u"srv", u"42"), QStringLiteral("p1|srv:42"));
    EXPECT_FALSE(parseGlobalKey(QStringLiteral("abc")));
    EXPECT_FALSE(parseGlobalKey(QStringLiteral(":abc")));
    // An empty id after the colon is accepted, unlike an empty server before it.
    const auto empty = parseGlobalKey(QStringLiteral("srv:"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->serverId.value(), QStringLiteral("srv"));
    EXPECT_EQ(empty->id, QString());
    // Only the first colon splits, so an id may hold colons itself: "srv:a:b" gives srv and "a:b".
    const auto nested = parseGlobalKey(QStringLiteral("srv:a:b"));
    EXPECT_EQ(nested->id, QStringLiteral("a:b"));
    // The server part is two spaces, not empty, so this throws instead of giving an empty result
    // as ":abc" does.
    EXPECT_THROW(parseGlobalKey(QStringLiteral("  :x")), ArgumentError);
}

TEST(MediaBackend, ReadsItsIdsExactly)
{
    EXPECT_EQ(mediaBackendFromId(QStringLiteral("emby")), MediaBackend::emby);
    try {
        // Case matters here, unlike for the type words above.
        mediaBackendFromId(QStringLiteral("Plex"));
        ADD_FAILURE();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown MediaBackend id: Plex"));
    }
    EXPECT_TRUE(usesMediaBrowserApi(MediaBackend::jellyfin));
    EXPECT_FALSE(usesMediaBrowserApi(MediaBackend::plex));
}
