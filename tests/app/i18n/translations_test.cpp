/*
 * Checks the built-in texts and the tables made from them, from the raw key list up to whole
 * locales. The first tests read the key metadata alone and compare it with fixed counts and sets.
 * The next ones build the English table and read it by string key and through the typed accessors,
 * which must give the same wording, plural forms and filled-in parameters. The last ones stack
 * tables in layers and keep two paths apart: an accessor falls through the layers until one has
 * the text, while a lookup by key answers from the first layer alone. A table is built over a
 * `TableUnits`, which tracks the locales loaded so far, so a locale other than English has to be
 * loaded before the synchronous build accepts it.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/errors.h"

#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace zorvan::i18n;
using namespace Qt::StringLiterals;

namespace {

// Makes an owning copy of a table string, so that paths and locale names can be split, stored in
// sets and maps and compared with QString literals.
QString str(std::u16string_view s)
{
    return viewOf(s).toString();
}

// The base table as built at start-up.
class BaseTable : public ::testing::Test
{
protected:
    // `units` has to stay declared before `en`: members are initialised in declaration order, and
    // the initialiser of `en` already uses `units`. In the same way `units` is destroyed after
    // `en`.
    TableUnits units;
    // The synchronous build works here without a loading step because English is present in a
    // fresh `TableUnits`. For a locale that is not loaded yet, the same call throws `StateError`.
    std::unique_ptr<Translations> en = buildTranslationsSync(AppLocale::en, units);

    QString lookupText(const QString &key, const TextArgs &args = {}) const
    {
        const auto value = en->lookup(key);
        if (!value)
            return u"<none>"_s;
        if (const auto *text = std::get_if<QString>(&*value))
            return *text;
        // The value is either a QString or a TextFunction. With the string case handled above,
        // `std::get` finds the function; an `ArgumentError` thrown by the call passes through to
        // the test.
        return std::get<TextFunction>(*value)(args);
    }
};

} // namespace

// The numbers here overlap, so one new key changes several of them. A typed key without parameters
// added to `common.ratingSource` raises `common` from 62 to 63, the sub-group from 11 to 12, the
// total from 2084 to 2085 and the plain count from 1780 to 1781. With parameters it raises the 304
// instead of the 1780. Plural, base-only and untyped keys also touch the sets further down.
TEST(BaseTableShape, HoldsEveryKeyByGroupInTableOrder)
{
    // The key counts of every group and sub-group, in table order.
    const std::vector<std::pair<QString, int>> groups{{u"app"_s, 1},
                                                      {u"auth"_s, 17},
                                                      {u"common"_s, 62},
                                                      {u"screens"_s, 5},
                                                      {u"update"_s, 7},
                                                      {u"settings"_s, 266},
                                                      {u"search"_s, 4},
                                                      {u"hotkeys"_s, 31},
                                                      {u"fileInfo"_s, 115},
                                                      {u"mediaMenu"_s, 33},
                                                      {u"rateSheet"_s, 7},
                                                      {u"accessibility"_s, 27},
                                                      {u"tooltips"_s, 4},
                                                      {u"audioTracks"_s, 1},
                                                      {u"videoControls"_s, 89},
                                                      {u"messages"_s, 61},
                                                      {u"subtitlingStyling"_s, 23},
                                                      {u"mpvConfig"_s, 16},
                                                      {u"dialog"_s, 1},
                                                      {u"profiles"_s, 64},
                                                      {u"connections"_s, 9},
                                                      {u"discover"_s, 28},
                                                      {u"errors"_s, 12},
                                                      {u"libraries"_s, 82},
                                                      {u"about"_s, 5},
                                                      {u"serverSelection"_s, 2},
                                                      {u"hubDetail"_s, 5},
                                                      {u"logs"_s, 3},
                                                      {u"startup"_s, 34},
                                                      {u"licenses"_s, 4},
                                                      {u"navigation"_s, 4},
                                                      {u"explore"_s, 148},
                                                      {u"liveTv"_s, 75},
                                                      {u"collections"_s, 20},
                                                      {u"playlists"_s, 26},
                                                      {u"music"_s, 27},
                                                      {u"watchTogether"_s, 67},
                                                      {u"downloads"_s, 111},
                                                      {u"shaders"_s, 16},
                                                      {u"companionRemote"_s, 74},
                                                      {u"videoSettings"_s, 24},
                                                      {u"performanceOverlay"_s, 46},
                                                      {u"externalPlayer"_s, 17},
                                                      {u"metadataEdit"_s, 74},
                                                      {u"matchScreen"_s, 12},
                                                      {u"serverTasks"_s, 3},
                                                      {u"trakt"_s, 9},
                                                      {u"seerr"_s, 40},
                                                      {u"services"_s, 38},
                                                      {u"addServer"_s, 46},
                                                      {u"airPlay"_s, 8},
                                                      {u"iptv"_s, 181}};
    // These keys are counted a second time here, as they are already part of their group's number
    // above. The sub-groups of `explore` add up to 119, which leaves 29 of its 148 keys directly
    // in the group. Being a map, this checks the counts but not the order of the sub-groups.
    const std::map<QString, int> subGroups{{u"common.ratingSource"_s, 11},
                                           {u"hotkeys.actions"_s, 25},
                                           {u"videoControls.pipErrors"_s, 7},
                                           {u"libraries.tabs"_s, 4},
                                           {u"libraries.groupings"_s, 10},
                                           {u"libraries.filterCategories"_s, 7},
                                           {u"libraries.sortLabels"_s, 20},
                                           {u"explore.rows"_s, 14},
                                           {u"explore.status"_s, 4},
                                           {u"explore.badge"_s, 21},
                                           {u"explore.stats"_s, 15},
                                           {u"explore.season"_s, 5},
                                           {u"explore.format"_s, 8},
                                           {u"explore.sourceMaterial"_s, 9},
                                           {u"explore.creditRole"_s, 5},
                                           {u"explore.relation"_s, 9},
                                           {u"explore.detail"_s, 29},
                                           {u"music.discography"_s, 3},
                                           {u"downloads.backgroundWarning"_s, 26},
                                           {u"companionRemote.session"_s, 16},
                                           {u"companionRemote.pairing"_s, 19},
                                           {u"companionRemote.remote"_s, 27},
                                           {u"companionRemote.errors"_s, 8},
                                           {u"services.names"_s, 5},
                                           {u"services.deviceCode"_s, 6},
                                           {u"services.oauthProxy"_s, 3},
                                           {u"services.pendingAuth"_s, 2},
                                           {u"services.libraryFilter"_s, 12}};

    const auto keys = keyInfos();
    // Both size checks are assertions that end the test, since the group counts below would only
    // repeat the same mismatch. The literal pins the number itself, and the constant has to agree
    // with the list.
    ASSERT_EQ(keys.size(), 2084u);
    ASSERT_EQ(keys.size(), kTextKeyCount);

    // A vector and not a map, because the order of the groups is part of what is compared.
    std::vector<std::pair<QString, int>> seenGroups;
    std::map<QString, int> seenSubGroups;
    int plain = 0, parameterised = 0;
    std::set<QString> plural, baseOnly, untyped;
    for (const KeyInfo &info : keys) {
        const QString path = str(info.path);
        const auto parts = path.split(u'.');
        // A path is `group.key` or `group.sub-group.key`. The test stops on any other shape,
        // because the code below indexes `parts[1]` and takes three parts to mean a sub-group.
        ASSERT_TRUE(parts.size() == 2 || parts.size() == 3) << path.toStdString();
        // A new entry starts whenever the group differs from that of the key before. Keys in the
        // order app, auth, app would give three entries, so a group that is split up in the table
        // makes the comparison fail even if its total is right.
        if (seenGroups.empty() || seenGroups.back().first != parts[0])
            seenGroups.emplace_back(parts[0], 0);
        ++seenGroups.back().second;
        if (parts.size() == 3)
            ++seenSubGroups[parts[0] + u'.' + parts[1]];
        (info.params.empty() ? plain : parameterised)++;
        if (info.plural)
            plural.insert(path);
        if (info.baseOnly)
            baseOnly.insert(path);
        // Records the group or sub-group of an untyped key, not the key itself. One untyped key is
        // enough to put its group into the set, so the set tells where untyped keys are found, not
        // that the whole group is untyped.
        if (!info.typed)
            untyped.insert(parts.size() == 3 ? parts[0] + u'.' + parts[1] : parts[0]);
        // The position of an entry in the list has to equal the numeric value of its `TextKey`,
        // and its path has to lead back to that key. The position comes from pointer subtraction,
        // so the loop must bind `info` by reference; the address of a copy would not lie inside
        // the list. Two entries with the same path would fail here too, as one path cannot give
        // both positions.
        EXPECT_EQ(textKeyFromPath(path), static_cast<TextKey>(&info - keys.data()));
    }
    EXPECT_EQ(seenGroups, groups); // each group's keys stand together, groups in table order
    EXPECT_EQ(seenSubGroups, subGroups);
    EXPECT_EQ(plain, 1780);
    EXPECT_EQ(parameterised, 304);
    // The whole set is compared, so it fails both when a listed key loses its plural forms and
    // when another key gains them.
    EXPECT_EQ(plural,
              (std::set<QString>{u"music.trackCount"_s, u"explore.totalResults"_s, u"explore.episodeCount"_s,
                                 u"explore.detail.recommendedByUsers"_s, u"explore.stats.comments"_s,
                                 u"discover.titleCount"_s, u"messages.autoRemovedWatchedDownloads"_s,
                                 u"mediaMenu.deleteSharedFileHeading"_s, u"mediaMenu.deleteMultiPartWarning"_s,
                                 u"mediaMenu.deleteEpisodeCountWarning"_s, u"profiles.pinTryAgainIn"_s,
                                 u"iptv.limitMinutes"_s, u"iptv.limitSeconds"_s, u"iptv.channelCount"_s,
                                 u"iptv.daysAgo"_s}));
    // The base-only keys are pinned by their number, with six of them checked by name. Marking
    // another key as base-only therefore changes the 25.
    EXPECT_EQ(baseOnly.size(), 25u);
    EXPECT_TRUE(baseOnly.contains(u"profiles.pinTryAgainIn"_s));
    EXPECT_TRUE(baseOnly.contains(u"startup.failedBodyDatabase"_s));
    EXPECT_TRUE(baseOnly.contains(u"startup.repairBodyDatabase"_s));
    EXPECT_TRUE(baseOnly.contains(u"auth.tagline"_s));
    EXPECT_TRUE(baseOnly.contains(u"discover.durationLeft"_s));
    EXPECT_TRUE(baseOnly.contains(u"airPlay.chooseDevice"_s));
    EXPECT_EQ(untyped,
              (std::set<QString>{u"dialog"_s, u"airPlay"_s, u"videoControls.pipErrors"_s,
                                 u"downloads.backgroundWarning"_s}));
}

// Compares the locale names of the raw tables with the names of the `AppLocale` values in both
// directions: a locale without a table fails, and so does a table whose name belongs to no locale.
// A new locale needs both.
TEST(BaseTableShape, EveryLocaleHasATableUnit)
{
    std::set<QString> names;
    for (const RawLocaleTable &table : rawLocaleTables())
        names.insert(str(table.locale));
    std::set<QString> expected;
    for (const AppLocale locale : allAppLocales())
        expected.insert(appLocaleName(locale));
    EXPECT_EQ(names, expected);
}

TEST_F(BaseTable, KeyLookupIsExactAndNeverFallsBack)
{
    EXPECT_EQ(lookupText(u"app.title"_s), u"Zorvan"_s);
    EXPECT_EQ(lookupText(u"dialog.confirmAction"_s), u"Confirm Action"_s);
    // Near misses that must find nothing: names of groups and sub-groups, a key without its group,
    // wrong case in either part, one segment too many, the empty key and a trailing space. The
    // lookup neither trims nor folds case, so callers have to pass the exact path.
    for (const auto &key : {u"settings"_s, u"explore.rows"_s, u"App.title"_s, u"app.title.x"_s, u"app"_s, u"title"_s,
                            u"music.trackcount"_s, u""_s, u"app.title "_s})
        EXPECT_FALSE(en->lookup(key).has_value()) << key.toStdString();
    // The index operator takes the same keys as `lookup` and also returns an optional, so its
    // result has to be tested before use.
    EXPECT_TRUE((*en)[u"music.trackCount"].has_value());
}

// The comparisons are between pointers, not texts. A group object built anew for each call would
// have another address than the first, even with equal contents. Callers can thus hold on to a
// group while its table lives, which the parent link to the table also expresses.
TEST_F(BaseTable, GroupMembersAreBuiltOnceAndKept)
{
    EXPECT_EQ(en->settings(), en->settings());
    EXPECT_EQ(en->explore()->rows(), en->explore()->rows());
    EXPECT_EQ(en->settings()->parent(), en.get());
    EXPECT_EQ(en->locale(), AppLocale::en);
}

// One row of the table-driven test below. `args` stays empty for a text without parameters.
// GoogleTest finds `PrintTo` through the type and uses it to show a case by its key instead of by
// its raw bytes.
struct TextCase
{
    const char16_t *key;
    TextArgs args;
    QString expected;
    friend void PrintTo(const TextCase &c, std::ostream *os) { *os << QString::fromUtf16(c.key).toStdString(); }
};

// `BaseTable` already derives from `::testing::Test`, so only the parameter interface is added;
// `TestWithParam` would bring in a second `Test` base. GoogleTest makes a new fixture for each
// case, so each one starts with its own `units` and `en`.
class BaseTexts : public BaseTable, public ::testing::WithParamInterface<TextCase>
{};

TEST_P(BaseTexts, LookupGivesTheTextWithItsArguments)
{
    EXPECT_EQ(lookupText(QString::fromUtf16(GetParam().key), GetParam().args), GetParam().expected);
}

// Arguments are matched by name, not by position: the `addServer` case passes `name` before
// `product`, although the text shows the product first. Numbers and strings can both fill a
// placeholder, as with `heap` 512 and `size` "128". Only plural keys choose their wording by
// count: `discover.titleCount` gives "1 title", while `playlists.itemCount` has a single text and
// gives "1 items". The 5 in "Attempt 2 of 5" belongs to the text itself, since only `current` is
// passed.
INSTANTIATE_TEST_SUITE_P(
        Texts, BaseTexts,
        ::testing::Values(
                TextCase{u"common.episodeNumberTitle",
                         {{u"number"_s, 3}, {u"title"_s, u"Pilot"_s}},
                         u"Episode 3 - Pilot"_s},
                TextCase{u"common.seasonNumber", {{u"number"_s, u"Specials"_s}}, u"Season Specials"_s},
                TextCase{u"common.loading", {}, u"Loading..."_s},
                TextCase{u"messages.libraryScanning", {{u"title"_s, u"Films"_s}}, u"Scanning \"Films\"..."_s},
                TextCase{u"messages.autoRemovedWatchedDownloads", {{u"n"_s, 0}}, u"Auto-removed 0 watched downloads"_s},
                TextCase{u"messages.autoRemovedWatchedDownloads", {{u"n"_s, 1}}, u"Auto-removed 1 watched download"_s},
                TextCase{u"messages.failedToCreatePlayQueueNoItems",
                         {},
                         u"Failed to create a play queue \u2014 no items"_s},
                TextCase{u"errors.searchFailed", {{u"error"_s, u""_s}}, u"Search failed: "_s},
                TextCase{u"addServer.connectToMediaBrowserCardSubtitleScoped",
                         {{u"name"_s, u"Kids"_s}, {u"product"_s, u"Emby"_s}},
                         u"Sign in to your Emby server. Binds to Kids."_s},
                TextCase{u"profiles.plexAccountUserChip",
                         {{u"account"_s, u"Ann"_s}, {u"user"_s, u"Bo"_s}},
                         u"Bo via Ann"_s},
                TextCase{u"profiles.removeConnectionMessage",
                         {{u"displayName"_s, u"James"_s}, {u"connectionLabel"_s, u"Den"_s}},
                         u"Remove James's access to Den. Other profiles keep it."_s},
                TextCase{u"profiles.summaryMultipleWithActive",
                         {{u"count"_s, 3}, {u"activeName"_s, u"Kids"_s}},
                         u"3 profiles \u00B7 active: Kids"_s},
                TextCase{u"profiles.pinManagedByPlex", {}, u"PIN managed by Plex. Edit on plex.tv."_s},
                TextCase{u"auth.waitingForAuth", {}, u"Waiting for authentication...\nSign in from your browser."_s},
                TextCase{u"auth.quickConnectWaiting", {}, u"Waiting for approval\u2026"_s},
                TextCase{u"addServer.responseMissingIdentity",
                         {{u"product"_s, u"Jellyfin"_s}},
                         u"The response is missing an ID or server name \u2014 is this a Jellyfin server?"_s},
                TextCase{u"settings.durationHint", {{u"min"_s, 5}, {u"max"_s, 60}}, u"Enter duration (5-60)"_s},
                TextCase{u"settings.validationErrorDuration",
                         {{u"min"_s, 5}, {u"max"_s, 60}, {u"unit"_s, u"minutes"_s}},
                         u"Duration must be between 5 and 60 minutes"_s},
                TextCase{u"settings.bufferSizeWarning",
                         {{u"heap"_s, 512}, {u"size"_s, u"128"_s}},
                         u"512MB memory available. A 128MB buffer may affect playback."_s},
                TextCase{u"settings.downmixCenterBoostValue", {{u"db"_s, u"3"_s}}, u"3 dB"_s},
                TextCase{u"settings.dvConversionDv81", {}, u"P7 \u2192 P8.1"_s},
                TextCase{u"hotkeys.actions.seekForward", {{u"seconds"_s, 10}}, u"Seek Forward (10s)"_s},
                TextCase{u"videoControls.pausingIn", {{u"seconds"_s, u"9"_s}}, u"Pausing in 9s"_s},
                TextCase{u"videoControls.addTime", {{u"amount"_s, u"15"_s}, {u"unit"_s, u" min"_s}}, u"+15 min"_s},
                TextCase{u"accessibility.rowColumnPosition",
                         {{u"row"_s, 2}, {u"rowCount"_s, 5}, {u"column"_s, 3}, {u"columnCount"_s, 10}},
                         u"Row 2 of 5, column 3 of 10"_s},
                TextCase{u"accessibility.mediaCardEpisode",
                         {{u"title"_s, u"Blue Harbour"_s}, {u"episodeInfo"_s, u"S1 E2"_s}},
                         u"Blue Harbour, S1 E2"_s},
                TextCase{u"airPlay.connecting", {{u"device"_s, u"Den TV"_s}}, u"Connecting to Den TV\u2026"_s},
                TextCase{u"airPlay.noStream", {}, u"This can\u2019t be played on an AirPlay TV."_s},
                TextCase{u"mediaMenu.deleteMultiPartWarning",
                         {{u"n"_s, 1}},
                         u"This item is stored as 1 file, which will be deleted."_s},
                TextCase{u"mediaMenu.deleteMultiPartWarning",
                         {{u"n"_s, 3}},
                         u"This item is stored across 3 files, and all of them will be deleted."_s},
                TextCase{u"mediaMenu.deleteSharedFileHeading",
                         {{u"n"_s, 0}},
                         u"0 other episodes are stored in the same file and will be deleted too:"_s},
                TextCase{u"fileInfo.fileCounter", {{u"index"_s, 2}, {u"count"_s, 3}}, u"File 2 of 3"_s},
                TextCase{u"serverSelection.noServersFoundForAccount",
                         {{u"username"_s, u"ann"_s}, {u"email"_s, u"a@b.c"_s}},
                         u"No servers found for ann (a@b.c)"_s},
                TextCase{u"music.trackCount", {{u"n"_s, 2}}, u"2 tracks"_s},
                TextCase{u"music.sleepTimerMinutes", {{u"n"_s, 15}}, u"15 minutes"_s},
                TextCase{u"downloads.deletingWithProgress",
                         {{u"title"_s, u"Pilot"_s}, {u"current"_s, 2}, {u"total"_s, 5}},
                         u"Deleting Pilot... (2 of 5)"_s},
                TextCase{u"downloads.syncRuleServerContext",
                         {{u"server"_s, u"Den"_s}, {u"status"_s, u"Offline"_s}},
                         u"Server: Den \u2022 Offline"_s},
                TextCase{
                        u"downloads.backgroundWarning.stillNotWorkingDescription",
                        {},
                        u"See steps for your device, or send a log from Settings \u203A View Logs if the issue continues."_s},
                TextCase{u"discover.titleCount", {{u"n"_s, 1}}, u"1 title"_s},
                TextCase{u"discover.playEpisode", {{u"season"_s, u"1"_s}, {u"episode"_s, u"2"_s}}, u"S1:E2"_s},
                TextCase{u"playlists.itemCount", {{u"count"_s, 1}}, u"1 items"_s},
                TextCase{u"explore.totalResults", {{u"n"_s, 0}}, u"0 results"_s},
                TextCase{u"explore.detail.recommendedByUsers", {{u"n"_s, 1}}, u"Recommended by 1 user"_s},
                TextCase{u"explore.badge.rankSeasonal",
                         {{u"n"_s, 3}, {u"season"_s, u"Winter 2024"_s}},
                         u"#3 in Winter 2024"_s},
                TextCase{u"explore.badge.seasonsAvailable", {{u"available"_s, 2}, {u"total"_s, 5}}, u"2/5 seasons"_s},
                TextCase{u"explore.searchEmpty", {{u"query"_s, u"dune"_s}}, u"No results for \"dune\""_s},
                TextCase{u"companionRemote.remote.attemptOf", {{u"current"_s, 2}}, u"Attempt 2 of 5"_s},
                TextCase{u"watchTogether.participantNeedsUpdate",
                         {{u"name"_s, u"Bo"_s}},
                         u"Bo is on an older app version \u2014 sync unavailable"_s},
                TextCase{u"liveTv.recordingCancelled", {}, u"Recording canceled"_s},
                TextCase{u"services.connectedAs", {{u"username"_s, u"bob"_s}}, u"Connected as @bob"_s},
                TextCase{u"seerr.noInstanceAtUrl",
                         {{u"url"_s, u"http://s"_s}, {u"status"_s, 404}},
                         u"No Seerr instance at http://s (HTTP 404)"_s},
                TextCase{u"services.deviceCode.waitingForAuthorization", {}, u"Waiting for authorization\u2026"_s}));

TEST_F(BaseTable, TypedAccessorsTakeNamedParameters)
{
    EXPECT_EQ(en->app()->title(), u"Zorvan"_s);
    EXPECT_EQ(en->common()->ratingSource()->imdb(), u"IMDb"_s);
    // The accessor ends in an underscore because `delete` is a C++ keyword.
    EXPECT_EQ(en->common()->delete_(), u"Delete"_s);
    EXPECT_EQ(en->music()->trackCount({.n = 1}), u"1 track"_s);
    EXPECT_EQ(en->music()->trackCount({.n = 0}), u"0 tracks"_s);
    // Designated initialisers have to follow the order in which the fields are declared, so
    // `product` comes before `name` here. The argument list of a key lookup has no such order.
    EXPECT_EQ(en->addServer()->connectToMediaBrowserCardSubtitleScoped({.product = u"Jellyfin"_s, .name = u"Kids"_s}),
              u"Sign in to your Jellyfin server. Binds to Kids."_s);
    // The same parameter takes an integer here and the string "Specials" in the lookup case above,
    // so it has to go on accepting both.
    EXPECT_EQ(en->common()->seasonNumber({.number = 2}), u"Season 2"_s);
    EXPECT_EQ(en->hotkeys()->actions()->seekBackward({.seconds = 30}), u"Seek Backward (30s)"_s);
    // The last three checks compare two accessors with each other instead of with a literal. A
    // change to one text of such a pair has to be made to the other as well.
    EXPECT_EQ(en->videoSettings()->hdrToneMappingPlayer(), en->performanceOverlay()->player());
    EXPECT_EQ(en->seerr()->title(), en->services()->names()->seerr());
    EXPECT_EQ(en->metadataEdit()->title(), en->matchScreen()->titleHint());
}

TEST_F(BaseTable, ParametersAreFilledInOnePassWithPlainIntegers)
{
    // A value that looks like a placeholder is inserted as it is.
    EXPECT_EQ(en->messages()->failedPlayback({.action = u"{error}"_s, .error = u"{action}"_s}),
              u"Failed to {error}: {action}"_s);
    // Integers are written without digit grouping, so 1234567 does not become 1,234,567. The
    // checks below cover a negative number and a plural text, whose count takes its own route
    // through the choice of form.
    EXPECT_EQ(en->licenses()->licensesCount({.count = 1234567}), u"1234567 licenses"_s);
    EXPECT_EQ(en->fileInfo()->versionCounter({.index = -1, .count = 10000}), u"Version -1 of 10000"_s);
    EXPECT_EQ(en->music()->trackCount({.n = 1'000'000}), u"1000000 tracks"_s);
}

// A text function checks its arguments at run time, where the typed accessors leave this to the
// compiler. A missing parameter throws, and so does a string that is no number for a numeric one
// ("three" for `count`). Names the text does not use are ignored, so a caller may pass more than
// is needed.
TEST_F(BaseTable, LookupFunctionsNeedEveryParameter)
{
    const auto value = en->lookup(u"fileInfo.fileCounter");
    ASSERT_TRUE(value);
    // `fn` refers into `value`, which is why the lookup result is kept in a named variable for the
    // rest of the test.
    const auto &fn = std::get<TextFunction>(*value);
    EXPECT_EQ(fn.parameters().size(), 2u);
    EXPECT_THROW(fn({{u"index"_s, 1}}), zorvan::ArgumentError);
    EXPECT_THROW(fn({{u"index"_s, 1}, {u"count"_s, u"three"_s}}), zorvan::ArgumentError);
    EXPECT_EQ(fn({{u"index"_s, 1}, {u"count"_s, 2}, {u"extra"_s, 3}}), u"File 1 of 2"_s);
}

// Tables of other locales, built over hand-made units: a text the locale lacks
// shows the text of the locale it extends, in the end the English one; the
// lookup answers only from the locale's own texts; plural texts use the plural
// rule of the table's language and fall back to `other`.
class LocaleLayers : public ::testing::Test
{
protected:
    // `trackCount` has the form `other` alone, which lets the tests reach the fallback between
    // plural forms inside one table.
    static constexpr RawText kZh[] = {
            {TextKey::common_cancel, PluralForm::other, u"ZH cancel"},
            {TextKey::common_save, PluralForm::other, u"ZH save"},
            {TextKey::music_trackCount, PluralForm::other, u"{n} ZH tracks"},
    };
    // Holds one key that `kZh` has too and leaves out the rest, so one table shows both cases: its
    // own text winning and the fall through to the next layer.
    static constexpr RawText kZhHant[] = {{TextKey::common_cancel, PluralForm::other, u"HANT cancel"}};
    // Leaves out the `many` form, which the Russian rule selects for counts such as 5, and has no
    // `zero` form either. Both gaps must end at `other`.
    static constexpr RawText kRuPlural[] = {
            {TextKey::music_trackCount, PluralForm::one, u"{n} RU one"},
            {TextKey::music_trackCount, PluralForm::few, u"{n} RU few"},
            {TextKey::music_trackCount, PluralForm::other, u"{n} RU other"},
    };
    // The shipped English text has no special wording for zero and gives "0 tracks", so this unit
    // is put in front of the base to supply one. Its `zero` and `one` texts contain no
    // placeholder, which shows that a plural text may leave the count out.
    static constexpr RawText kEnZero[] = {
            {TextKey::music_trackCount, PluralForm::zero, u"no tracks"},
            {TextKey::music_trackCount, PluralForm::one, u"one track"},
            {TextKey::music_trackCount, PluralForm::other, u"{n} tracks"},
    };

    TableUnits units;
    // The two empty units stand for locales that are present but translate nothing, so each text
    // read through them comes from the layer behind.
    TableUnit zh{AppLocale::zh, kZh}, zhHant{AppLocale::zhHant, kZhHant}, ruEmpty{AppLocale::ru, {}},
            jaEmpty{AppLocale::ja, {}}, ruPlural{AppLocale::ru, kRuPlural}, enZero{AppLocale::en, kEnZero};

    // The last layer of English is the unit that ends each hand-made stack below. The pointer
    // leads into `units`, a fixture member, which outlives the tables that the tests create as
    // locals.
    const TableUnit *base() const { return units.layers(AppLocale::en).back(); }
};

TEST_F(LocaleLayers, TraditionalChineseFallsBackToSimplifiedThenEnglish)
{
    // The layers are given from the most specific to the base, and the first one that has a key
    // wins. With `zh` in front, `cancel` would read "ZH cancel".
    Translations t(AppLocale::zhHant, {&zhHant, &zh, base()});
    EXPECT_EQ(t.common()->cancel(), u"HANT cancel"_s);
    EXPECT_EQ(t.common()->save(), u"ZH save"_s);
    EXPECT_EQ(t.common()->close(), u"Close"_s);
    // zh gives only `other`, so even a count of 1 shows it.
    EXPECT_EQ(t.music()->trackCount({.n = 1}), u"1 ZH tracks"_s);

    EXPECT_EQ(std::get<QString>(*t.lookup(u"common.cancel")), u"HANT cancel"_s);
    // `save` exists in the second layer and the accessor above shows it, yet the lookup finds
    // nothing. An empty result therefore means that the locale itself lacks the text, not that
    // there is nothing to show.
    EXPECT_FALSE(t.lookup(u"common.save"));
    EXPECT_FALSE(t.lookup(u"common.close"));
}

TEST_F(LocaleLayers, PluralTextsUseTheTablesLanguage)
{
    // The Russian rule goes by the last digits: 21 ends in 1 and takes `one`, 3 takes `few`, and 5
    // would take `many`, which this table lacks. The English rule would give `other` for all
    // three, so the results show which rule was used.
    Translations ru(AppLocale::ru, {&ruPlural, base()});
    EXPECT_EQ(ru.music()->trackCount({.n = 21}), u"21 RU one"_s);
    EXPECT_EQ(ru.music()->trackCount({.n = 3}), u"3 RU few"_s);
    EXPECT_EQ(ru.music()->trackCount({.n = 5}), u"5 RU other"_s); // no many form
    EXPECT_EQ(ru.music()->trackCount({.n = 0}), u"0 RU other"_s); // no zero form
    // `fn` is a copy here, because the optional it comes from is a temporary that is gone at the
    // end of this statement. A reference would dangle.
    const auto fn = std::get<TextFunction>(*ru.lookup(u"music.trackCount"));
    EXPECT_EQ(fn({{u"n"_s, 22}}), u"22 RU few"_s);

    // The English rule itself puts 0 under `other`. That "no tracks" appears shows that a `zero`
    // text, where the table has one, is taken for a count of 0 ahead of the rule.
    Translations en(AppLocale::en, {&enZero, base()});
    EXPECT_EQ(en.music()->trackCount({.n = 0}), u"no tracks"_s);
    EXPECT_EQ(en.music()->trackCount({.n = 1}), u"one track"_s);
    EXPECT_EQ(en.music()->trackCount({.n = 2}), u"2 tracks"_s);
}

// The rule has to come from the layer that supplied the text, not from the locale of the table.
// With the Russian rule 21 would count as `one` and give "21 track"; Japanese has no separate
// singular, so 1 would give "1 tracks".
TEST_F(LocaleLayers, FallbackTextsFollowThePluralRuleOfTheirOwnLanguage)
{
    // English texts shown for a locale that lacks them are counted in English.
    Translations ru(AppLocale::ru, {&ruEmpty, base()});
    Translations ja(AppLocale::ja, {&jaEmpty, base()});
    // The cases hold references to the tables, so `ru` and `ja` must be declared before the array
    // and outlive it. The count is printed on failure to tell the rows apart.
    const struct
    {
        const Translations &table;
        qint64 n;
        QString expected;
    } cases[] = {{ru, 21, u"21 tracks"_s},
                 {ru, 1, u"1 track"_s},
                 {ru, 3, u"3 tracks"_s},
                 {ja, 1, u"1 track"_s},
                 {ja, 2, u"2 tracks"_s}};
    for (const auto &c : cases)
        EXPECT_EQ(c.table.music()->trackCount({.n = c.n}), c.expected) << c.n;
    // The key lookup answers from the locale's own texts only, so it has no fallback to count.
    EXPECT_FALSE(ru.lookup(u"music.trackCount"));
}

// Uses the shipped tables and real loading, unlike the hand-made units above. The steps depend on
// their order, since they share one `units`: the synchronous build can only be seen to fail while
// German is not loaded, and the asynchronous build then loads it.
TEST(OtherLocales, UntranslatedTablesShowEnglishButLookUpNothing)
{
    TableUnits units;
    EXPECT_FALSE(units.isLoaded(AppLocale::de));
    EXPECT_THROW(buildTranslationsSync(AppLocale::de, units), zorvan::StateError);
    // `buildTranslations` is a coroutine, and `runTask` hands back its finished table, so the
    // checks below can run as ordinary code.
    auto de = zorvan::test::runTask(buildTranslations(AppLocale::de, units));
    EXPECT_TRUE(units.isLoaded(AppLocale::de));
    EXPECT_EQ(de->locale(), AppLocale::de);
    EXPECT_EQ(de->auth()->tagline(), u"Every movie night starts here. Popcorn optional."_s);
    EXPECT_FALSE(de->lookup(u"auth.tagline"));
    EXPECT_EQ(de->settings()->plexLocalizedMetadata(), u"Localized Plex Metadata"_s);

    auto zhHant = zorvan::test::runTask(buildTranslations(AppLocale::zhHant, units));
    EXPECT_TRUE(units.isLoaded(AppLocale::zh)); // brought along as the locale it extends
    // The text passes through two shipped tables without an entry for it, `zhHant` and then `zh`,
    // and comes from the base. Once either of them translates `common.cancel`, this expectation
    // has to change.
    EXPECT_EQ(zhHant->common()->cancel(), u"Cancel"_s);
}
