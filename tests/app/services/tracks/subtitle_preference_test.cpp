/*
 * Checks how a subtitle choice is described so that it can be carried over to another file. A
 * preference is either off, a concrete track, or an intent that drops the track's id and keeps
 * what identifies it: language, title, codec and the forced and external flags. The forced flag is
 * worked out from the track's own flag or its title, which the last test checks case by case.
 */
#include "app/services/tracks/subtitle_forced_semantics.h"
#include "app/services/tracks/subtitle_preference.h"

#include "tests/app/services/track_fixtures.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::sub;
using test::text;

TEST(SubtitlePreference, TrackOrNullAndDemotion)
{
    EXPECT_FALSE(SubtitlePreference::trackOrNull(std::nullopt));
    // The id "no" stands for subtitles switched off, so it gives a preference, whereas a missing
    // track gives none.
    const auto off = SubtitlePreference::trackOrNull(sub("no"));
    ASSERT_TRUE(off);
    EXPECT_TRUE(off->isOff());
    EXPECT_EQ(*off, SubtitlePreference::off());
    // Equal preferences must hash alike to work as keys in Qt's hash containers.
    EXPECT_EQ(qHash(*off), qHash(SubtitlePreference::off()));
    EXPECT_EQ(off->toString(), u"SubtitlePreference.off");

    const auto english = SubtitlePreference::trackOrNull(sub("3", "eng", "subrip", "English"));
    ASSERT_TRUE(english && english->trackValue());
    EXPECT_EQ(english->toString(), u"SubtitlePreference.track(3)");

    const auto demoted = SubtitlePreference::demoteToIntent(english);
    ASSERT_TRUE(demoted && demoted->intentValue());
    EXPECT_EQ(*demoted->intentValue(),
              (SubtitleIntent{.language = text("eng"), .title = text("English"), .codec = text("subrip")}));
    EXPECT_EQ(demoted->toString(),
              u"SubtitlePreference.intent(SubtitleIntent(eng, forced: false, title: English, codec: subrip))");
    // Demoting is idempotent: an intent and off come back unchanged.
    EXPECT_EQ(SubtitlePreference::demoteToIntent(demoted), demoted);
    EXPECT_EQ(SubtitlePreference::demoteToIntent(off), off);

    // Nothing to recognise the track by in another file.
    EXPECT_FALSE(SubtitlePreference::demoteToIntent(SubtitlePreference::track(sub("4", "", "", ""))));
    // Off has no intent, even when the track names a language.
    EXPECT_FALSE(SubtitleIntent::fromTrack(sub("no", "eng")));
}

TEST(SubtitlePreference, IntentCarriesEffectiveForcedAndExternal)
{
    // No forced flag is set here, so the title alone has to make the intent forced.
    SubtitleTrack titled = sub("2", "fre", "ass", "French Forced");
    titled.isExternal = true;
    const auto intent = SubtitleIntent::fromTrack(titled);
    ASSERT_TRUE(intent);
    EXPECT_TRUE(intent->forced);
    EXPECT_TRUE(intent->external);

    SubtitleIntent internal = *intent;
    internal.external = false;
    EXPECT_NE(internal, *intent);
}

TEST(SubtitleForcedSemantics, FlagOrTitle)
{
    const struct
    {
        bool flag;
        const char *title;
        const char *displayTitle;
        bool streamForced;
        bool trackForced;
    } cases[] = {
            {true, nullptr, nullptr, true, true},
            {false, "English (Forced)", nullptr, true, true},
            {false, nullptr, "English (Forced)", true, false}, // a player track has no display title
            {false, "Forcedfield", nullptr, false, false},
            {false, "eng.forced", nullptr, true, true},
    };
    for (const auto &c : cases) {
        MediaSubtitleTrack stream{.title = text(c.title), .displayTitle = text(c.displayTitle), .forced = c.flag};
        const SubtitleTrack track{.id = QStringLiteral("1"), .title = text(c.title), .isForced = c.flag};
        // Some titles are null pointers; gtest prints those as "(null)" when they are streamed.
        EXPECT_EQ(effectiveForced(stream), c.streamForced) << c.title << c.displayTitle;
        EXPECT_EQ(effectiveForced(track), c.trackForced) << c.title << c.displayTitle;
    }
}
