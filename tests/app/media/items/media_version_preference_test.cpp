/*
 * Checks how a remembered choice of media version is read from JSON, written back and turned into
 * an index in a list of versions. Reading accepts a bare number or an object, and resolving falls
 * from id to signature to position.
 */
#include "app/media/items/media_version_preference.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {
MediaVersion v(const char *id, const char *res, const char *codec)
{
    return MediaVersion{.id = QString::fromLatin1(id),
                        .videoResolution = QString::fromLatin1(res),
                        .videoCodec = QString::fromLatin1(codec),
                        .container = QStringLiteral("mkv")};
}
} // namespace

TEST(MediaVersionPreference, ReadsOlderAndCurrentForms)
{
    const auto bare = MediaVersionPreference::fromJson(2);
    EXPECT_EQ(bare.idx, 2);
    EXPECT_FALSE(bare.id);
    EXPECT_FALSE(bare.sig);
    // Text in place of the number is no error and means position 0.
    EXPECT_EQ(MediaVersionPreference::fromJson("text").idx, 0);
    const auto full =
            MediaVersionPreference::fromJson(Json{{"id", "a"}, {"sig", "4k:hevc:mkv"}, {"idx", 1}, {"at", 5}});
    EXPECT_EQ(full.id, QStringLiteral("a"));
    EXPECT_EQ(full.at, 5);
    EXPECT_EQ(full.toJson().dump(), R"({"id":"a","sig":"4k:hevc:mkv","idx":1,"at":5})");
    // A wrong type for idx falls back to 0, whereas a wrong type for id or at throws.
    EXPECT_EQ(MediaVersionPreference::fromJson(Json{{"idx", "x"}}).idx, 0);
    EXPECT_THROW(MediaVersionPreference::fromJson(Json{{"id", 3}}), FormatException);
    EXPECT_THROW(MediaVersionPreference::fromJson(Json{{"at", "soon"}}), FormatException);
}

TEST(MediaVersionPreference, RemembersAVersionWithTheTime)
{
    ManualClock clock(1'700'000'000'123);
    // Replaces the clock for this scope, so it must exist before forVersion reads the time.
    ScopedClock scoped(clock);
    const auto p = MediaVersionPreference::forVersion(v("", "1080", "h264"), 3);
    EXPECT_EQ(p.toJson().dump(), R"({"sig":"1080:h264:mkv","idx":3,"at":1700000000123})");
}

TEST(MediaVersionPreference, ResolvesByIdThenSignatureThenPosition)
{
    // The wanted version sits at 1, so a match by id cannot be confused with the stored idx 0.
    const QList<MediaVersion> versions = {v("b", "1080", "h264"), v("a", "4k", "hevc")};
    EXPECT_EQ((MediaVersionPreference{.id = QStringLiteral("a"), .idx = 0}).resolveIndex(versions), 1);
    // The container differs, mp4 against mkv, yet resolution and codec still find index 1.
    EXPECT_EQ((MediaVersionPreference{.id = QStringLiteral("gone"), .sig = QStringLiteral("4k:hevc:mp4")})
                      .resolveIndex(versions),
              1);
    EXPECT_EQ((MediaVersionPreference{.sig = QStringLiteral("720:vp9:mkv"), .idx = 1}).resolveIndex(versions), 1);
    // Index 5 lies outside a list of two, so the answer is nullopt and is not clamped.
    EXPECT_EQ((MediaVersionPreference{.id = QStringLiteral("gone"), .idx = 5}).resolveIndex(versions), std::nullopt);
    EXPECT_EQ((MediaVersionPreference{.idx = 0}).resolveIndex({}), std::nullopt);
}
