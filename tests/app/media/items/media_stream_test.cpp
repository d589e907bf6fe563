/*
 * Checks how stream metadata becomes display colour types, native display criteria, track labels
 * and trickplay sheets. Raw values go in as loosely typed fields, are cleaned into optionals, and
 * the derived answers are compared with literals. The colour and label tests run tables of rows
 * through one call each, while the others change a single object step by step, so the order of
 * their lines matters. Label texts come from a default LocaleSettings and are expected in English.
 */
#include "app/i18n/locale_settings.h"
#include "app/media/items/media_stream.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {
using zorvan::test::optionalText;
} // namespace

// A compatibility id decides before the tags do: 1 and 6 give pq, 4 gives hlg and 2 gives sdr. The
// last row shows the precedence, since id 4 yields hlg although dv is false and all three tags say
// bt709.
TEST(MediaDisplayColor, ClassifiesByCompatibilityIdThenTags)
{
    using T = MediaDisplayColorType;
    const struct
    {
        std::optional<int> compat;
        // With no id and no tags, this flag alone gives dolbyVision; with an id, the id names the
        // type instead.
        bool dv;
        // Null pointers become unset tags through optionalText. The transfer tag carries the
        // decision in the rows without an id, and the spelled-out "SMPTE ST 2084" counts the same
        // as "smpte2084".
        const char *matrix, *primaries, *transfer;
        // Turns the answer for an input without any colour information from unknown into sdr.
        bool assumeSdr;
        T expected;
    } cases[] = {
            {std::nullopt, false, nullptr, "bt2020", "smpte2084", false, T::pq},
            {std::nullopt, false, nullptr, nullptr, "arib-std-b67", false, T::hlg},
            {std::nullopt, false, nullptr, nullptr, "bt709", false, T::sdr},
            {1, true, nullptr, nullptr, nullptr, false, T::pq},
            {4, true, nullptr, nullptr, nullptr, false, T::hlg},
            {2, true, nullptr, nullptr, nullptr, false, T::sdr},
            {6, true, nullptr, nullptr, nullptr, false, T::pq},
            {std::nullopt, true, nullptr, nullptr, nullptr, false, T::dolbyVision},
            {std::nullopt, false, nullptr, nullptr, nullptr, false, T::unknown},
            {std::nullopt, false, nullptr, nullptr, nullptr, true, T::sdr},
            {std::nullopt, false, nullptr, nullptr, "SMPTE ST 2084", false, T::pq},
            {4, false, "bt709", "bt709", "bt709", false, T::hlg},
    };
    // Rows without a transfer still print cleanly on failure, because a gtest message writes a
    // null pointer as "(null)".
    for (const auto &c : cases)
        EXPECT_EQ(classifyMediaDisplayColor(c.compat, c.dv,
                                            {.matrix = optionalText(c.matrix),
                                             .primaries = optionalText(c.primaries),
                                             .transfer = optionalText(c.transfer)},
                                            {.assumeSdr = c.assumeSdr}),
                  c.expected)
                << c.transfer;
    // A range text of HDR10 is enough for pq when neither id nor tags are given.
    EXPECT_EQ(classifyMediaDisplayColor(std::nullopt, false, {}, {.range = QStringLiteral("HDR10")}), T::pq);
    EXPECT_TRUE(isHdr(T::hlg));
    EXPECT_FALSE(isHdr(T::unknown));
    // The default hlg transfer is the same tag that the table above classifies as hlg, so the two
    // directions agree. Dolby Vision has no default matrix.
    EXPECT_EQ(defaultTags(T::hlg).transfer, QStringLiteral("arib-std-b67"));
    EXPECT_FALSE(defaultTags(T::dolbyVision).matrix);
}

TEST(MediaDisplayCriteria, UsableWithFrameRateOrPrimableSize)
{
    // Numbers and numeric text are both accepted, so "1080" is read as 1080. A size alone does not
    // make the criteria usable.
    MediaDisplayCriteria c = MediaDisplayCriteria::fromRaw({.width = 1920, .height = "1080"});
    EXPECT_EQ(c.height, 1080);
    EXPECT_FALSE(c.isUsable());
    // Adding the frame rate to the size is what flips isUsable from false to true; no colour tag
    // is needed.
    c.fps = 23.976;
    EXPECT_TRUE(c.isUsable());
    EXPECT_TRUE(c.canPrimeNativeDisplayCriteria());

    // No frame rate here: a size together with a transfer is enough to be usable and to prime the
    // display. The spaces around the tag must be trimmed, or it would not compare equal to
    // smpte2084.
    MediaDisplayCriteria colour =
            MediaDisplayCriteria::fromRaw({.width = 1920, .height = 1080, .transfer = " smpte2084 "});
    EXPECT_EQ(colour.transfer, QStringLiteral("smpte2084"));
    EXPECT_TRUE(colour.isUsable());
    EXPECT_TRUE(colour.canPrimeNativeDisplayCriteria());
    EXPECT_EQ(colour.colorType(), MediaDisplayColorType::pq);

    // Odd raw values are cleaned rather than refused: text "25" becomes 25.0, profile 8.7 is cut
    // to 8 and not rounded to 9, and a blank text or a number in place of a tag leaves the field
    // unset.
    const auto fromText =
            MediaDisplayCriteria::fromRaw({.fps = "25", .doviProfile = 8.7, .primaries = "  ", .matrix = 5});
    EXPECT_EQ(fromText.fps, 25.0);
    EXPECT_EQ(fromText.doviProfile, 8);
    EXPECT_FALSE(fromText.primaries);
    EXPECT_FALSE(fromText.matrix);
    // Unset fields are left out of the JSON, and a whole frame rate keeps its decimal.
    EXPECT_EQ(MediaDisplayCriteria{.fps = 25.0}.toJson().dump(), R"({"fps":25.0})");
    EXPECT_EQ((MediaDisplayCriteria{.doviProfile = 5}).colorType(), MediaDisplayColorType::dolbyVision);
}

TEST(MediaTracks, ExternalSubtitlesAndLabelPositions)
{
    // The key is set but holds a null QString, which must not count as an external subtitle;
    // having a value in the optional is not enough.
    MediaSubtitleTrack sub{.id = 4, .key = QString()};
    EXPECT_FALSE(sub.isExternal());
    sub.key = QStringLiteral("/library/streams/4");
    EXPECT_TRUE(sub.isExternal());
    sub.usesExternalDelivery = true;
    // With both arguments true the copy is selected and loses its key and its external delivery
    // flag, so isExternal turns false for it.
    const auto embedded = sub.rebuilt(true, true);
    EXPECT_FALSE(embedded.key);
    EXPECT_FALSE(embedded.usesExternalDelivery);
    EXPECT_EQ(embedded.selected, true);
    EXPECT_FALSE(embedded.isExternal());
    // Without arguments the selection ends up unset, which is different from false.
    EXPECT_EQ(sub.rebuilt().selected, std::nullopt);

    // Positions count from zero: index 3 gives 2 and is preferred to id 9. Without an index the id
    // is used, so 5 gives 4, and id 0 stays at 0 instead of going to -1.
    EXPECT_EQ((MediaAudioTrack{.id = 9, .index = 3}).labelPosition(), 2);
    EXPECT_EQ((MediaAudioTrack{.id = 0}).labelPosition(), 0);
    EXPECT_EQ((MediaSubtitleTrack{.id = 5}).labelPosition(), 4);
}

TEST(MediaStreamKind, MapsServerStreamTypes)
{
    EXPECT_EQ(mediaStreamKindFromNumber(2), MediaStreamKind::audio);
    // Number 4 is only a lyric stream when the second argument allows it; otherwise it stays
    // unknown.
    EXPECT_EQ(mediaStreamKindFromNumber(4), MediaStreamKind::unknown);
    EXPECT_EQ(mediaStreamKindFromNumber(4, true), MediaStreamKind::lyric);
    EXPECT_EQ(mediaStreamKindFromText(QStringLiteral("EmbeddedImage")), MediaStreamKind::image);
    EXPECT_EQ(mediaStreamKindFromText(QStringLiteral("Attachment")), MediaStreamKind::unknown);
    // A complete set of positive values; the refusals below each start from a fresh copy of it, so
    // exactly one field is at fault.
    const TrickplayInfo::Values sheets{
            .width = 320, .height = 180, .tileWidth = 10, .tileHeight = 10, .thumbnailCount = 100, .interval = 10000};
    const auto made = TrickplayInfo::create(sheets);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->tileWidth, 10);
    EXPECT_EQ(made->interval, 10000);
    TrickplayInfo::Values zero = sheets;
    // A zero tile count is refused like a missing height, so a created TrickplayInfo never carries
    // either.
    zero.tileHeight = 0;
    EXPECT_FALSE(TrickplayInfo::create(zero));
    TrickplayInfo::Values missing = sheets;
    missing.height.reset();
    EXPECT_FALSE(TrickplayInfo::create(missing));
}

TEST(MediaTracks, LabelsNameLanguageTitleAndFacts)
{
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // Reads UTF-8 because the expected secondary texts contain a middle dot, which Latin-1
    // decoding would break.
    const auto s = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
    const struct
    {
        // The title "English" only repeats the language eng and is dropped, while "Director's
        // Commentary" adds something and leads the secondary text. With neither language nor
        // title, id 3 gives "Audio Track 3": position 2 plus one.
        MediaAudioTrack track;
        const char *primary;
        std::optional<const char *> secondary;
    } audio[] = {
            {{.id = 1, .index = 1, .codec = s("eac3"), .language = s("eng"), .title = s("English"), .channels = 6},
             "English",
             "E-AC3 · 5.1"},
            {{.id = 2, .codec = s("aac"), .language = s("ger"), .title = s("Director's Commentary"), .channels = 2},
             "German",
             "Director's Commentary · AAC · Stereo"},
            {{.id = 3}, "Audio Track 3", std::nullopt},
            {{.id = 1, .codec = s("ac3"), .displayTitle = s("Main Mix"), .channels = 6}, "Main Mix", "AC3 · 5.1"},
    };
    for (const auto &c : audio) {
        const TrackLabel label = c.track.label(texts);
        EXPECT_EQ(label.primary, QString::fromUtf8(c.primary));
        // The primary text is added to the message because the secondary alone would not tell
        // which row failed.
        EXPECT_EQ(label.secondary, c.secondary ? s(*c.secondary) : std::nullopt) << c.primary;
    }

    const struct
    {
        // "Forced" appears once, whether it comes from the flag, the title or both. An unknown
        // code xx is upper-cased but a longer word is kept as written. A title="..." wrapper is
        // peeled off, while a lone quote stays.
        MediaSubtitleTrack track;
        const char *primary;
        // "English - SRT" repeats both language and codec, so just the codec is left for this
        // text.
        std::optional<const char *> secondary;
    } subtitles[] = {
            {{.id = 1, .codec = s("subrip"), .language = s("en"), .title = s("English - SRT")}, "English", "SRT"},
            {{.id = 1, .language = s("fre"), .forced = true}, "French (Forced)", std::nullopt},
            {{.id = 1, .language = s("fre"), .title = s("Forced")}, "French (Forced)", std::nullopt},
            {{.id = 1, .title = s("English Forced"), .forced = true}, "English Forced", std::nullopt},
            {{.id = 1, .language = s("pt-BR")}, "Portuguese (Brazil)", std::nullopt},
            {{.id = 1, .language = s("xx")}, "XX", std::nullopt},
            {{.id = 1, .language = s("Klingonese")}, "Klingonese", std::nullopt},
            {{.id = 1, .title = s("title=\"Signs\"")}, "Signs", std::nullopt},
            {{.id = 1, .title = s("\"")}, "\"", std::nullopt},
            {{.id = 4, .index = 3}, "Track 3", std::nullopt},
    };
    for (const auto &c : subtitles) {
        const TrackLabel label = c.track.label(texts);
        EXPECT_EQ(label.primary, QString::fromUtf8(c.primary));
        EXPECT_EQ(label.secondary, c.secondary ? s(*c.secondary) : std::nullopt) << c.primary;
    }
}
