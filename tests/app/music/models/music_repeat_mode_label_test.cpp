/*
 * One table drives both checks: a mode's label must match the text in the current translations,
 * and stepping from each mode must follow off, all, one and then return to off, so the third row
 * tests the wrap.
 */
#include "app/music/models/music_repeat_mode_label.h"

#include "app/i18n/locale_settings.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(MusicRepeatModeLabel, NamesEachModeAndTheCycleWraps)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    const struct
    {
        MusicRepeatMode mode;
        const char *label;
        MusicRepeatMode next;
    } cases[] = {
            {MusicRepeatMode::off, "Repeat", MusicRepeatMode::all},
            {MusicRepeatMode::all, "Repeat all", MusicRepeatMode::one},
            {MusicRepeatMode::one, "Repeat one", MusicRepeatMode::off},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(repeatModeLabel(c.mode, texts), QString::fromUtf8(c.label));
        EXPECT_EQ(nextRepeatMode(c.mode), c.next) << c.label;
    }
}
