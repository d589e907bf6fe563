/*
 * Tests the metadata editor's state without QML, from loading an item through editing fields to
 * saving them. Each field opens a dialog that the scripted environment answers from a queue, and
 * the state turns the answer into a pending edit or, for a preference, into a request sent at
 * once. The tests check three sides of this: the rows and flags of the state, the PUT requests at
 * the loopback server, and the messages and pops in the environment. Dialogs and requests finish
 * on the event loop, so the answers must be queued before openField and the results read after
 * settle or spinUntil.
 */
#include "app/screens/metadata_edit/metadata_edit_screen.h"

#include "tests/app/screens/item_actions/metadata_edit_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan::test {
namespace {

// The shared environment records over a whole test, so its lists grow with each opened field and
// with each state made from it.
class MetadataEditScreenTest : public ::testing::Test
{
protected:
    // Returns once loading has ended, whether or not the item can be edited; tests look at ready()
    // for that. The check is an EXPECT because a function that returns a value cannot use ASSERT.
    std::unique_ptr<MetadataEditScreenState> open(MediaItem item)
    {
        auto state = std::make_unique<MetadataEditScreenState>(environment, std::move(item));
        state->mount();
        EXPECT_TRUE(spinUntil([&] { return !state->loading(); }));
        return state;
    }
    // Waits until no write is running and the optional condition holds, then drains what is still
    // queued. Running out of time is not reported here; the caller's own checks after it show
    // that. Without a condition it waits only for a write that is already running.
    void settle(MetadataEditScreenState &state, std::function<bool()> done = {})
    {
        spinUntil([&] { return !state.saving() && (!done || done()); });
        drainEvents();
    }

    // The client and the environment are built from the members above them, so the order of these
    // four matters.
    i18n::LocaleSettings locale;
    PlexShowLoopback plex;
    std::shared_ptr<PlexClient> client = plex.client(locale);
    ScriptedMetadataEditEnvironment environment{locale.currentTranslations(), client};
};

TEST_F(MetadataEditScreenTest, APlexShowShowsItsFourSections)
{
    auto state = open(plex.show());
    ASSERT_TRUE(state->ready());
    EXPECT_EQ(sectionTitles(*state), (QStringList{u"Basic Info"_s, u"Tags"_s, u"Artwork"_s, u"Advanced Settings"_s}));
    EXPECT_EQ(rowOf(*state, u"title"_s)[u"subtitle"_s], u"The Expanse"_s);
    // Neither the item nor the server gives a tagline, and the server's preferences leave out
    // showOrdering; both rows fall back to "Not set". The stored episodeSort matches an option and
    // shows that option's label.
    EXPECT_EQ(rowOf(*state, u"tagline"_s)[u"subtitle"_s], u"Not set"_s);
    EXPECT_EQ(rowOf(*state, u"tagline"_s)[u"notSet"_s], true);
    EXPECT_EQ(rowOf(*state, u"genre"_s)[u"subtitle"_s], u"Drama, Sci-Fi"_s);
    EXPECT_EQ(rowOf(*state, u"pref:episodeSort"_s)[u"subtitle"_s], u"Library default"_s);
    EXPECT_EQ(rowOf(*state, u"pref:showOrdering"_s)[u"subtitle"_s], u"Not set"_s);
    EXPECT_FALSE(state->canSave());
}

TEST_F(MetadataEditScreenTest, NewestFirstWithATitleEditPendingWritesOnlyThePreference)
{
    // Only the preference address is scripted to succeed; saving the title would go to the library
    // section instead.
    plex.server.on("PUT", u"/library/metadata/42/prefs"_s, ScriptedResponse::text("", 200));
    auto state = open(plex.show());
    environment.texts_.push_back(u"The Expanse (2015)"_s);
    state->openField(u"title"_s);
    // The edit arrives through an asynchronous dialog, so the test waits for Save to turn on
    // before it touches the next field.
    settle(*state, [&] { return state->canSave(); });
    ASSERT_TRUE(state->canSave());

    environment.choices.push_back(u"1"_s);
    state->openField(u"pref:episodeSort"_s);
    ASSERT_TRUE(spinUntil([&] { return !plex.puts().isEmpty(); }));
    settle(*state);

    ASSERT_EQ(environment.choiceRequests.size(), 1u);
    EXPECT_EQ(environment.choiceRequests[0].current, u"-1"_s) << "the stored value is preselected";
    const QList<RecordedRequest> puts = plex.puts();
    ASSERT_EQ(puts.size(), 1) << "the title stays pending";
    EXPECT_EQ(puts[0].path, u"/library/metadata/42/prefs"_s);
    // The whole query is compared, which proves that the pending title was not sent along with the
    // preference.
    EXPECT_EQ(puts[0].query.query(), u"episodeSort=1"_s);
    EXPECT_EQ(rowOf(*state, u"pref:episodeSort"_s)[u"subtitle"_s], u"Newest first"_s);
    EXPECT_TRUE(state->canSave()) << "Save stays on for the pending title";
    EXPECT_TRUE(environment.errors.isEmpty());
    EXPECT_TRUE(environment.successes.isEmpty()) << "a successful immediate write shows nothing";
}

TEST_F(MetadataEditScreenTest, AFailedPreferenceWriteRestoresTheRow)
{
    plex.server.on("PUT", u"/library/metadata/42/prefs"_s, ScriptedResponse::withStatus(500));
    auto state = open(plex.show());
    environment.choices.push_back(u"1"_s);
    state->openField(u"pref:episodeSort"_s);
    // The scripted answer is there without waiting, so the write has begun by the time openField
    // returns. The row shows the new choice before the server has replied.
    EXPECT_TRUE(state->saving());
    EXPECT_EQ(rowOf(*state, u"pref:episodeSort"_s)[u"subtitle"_s], u"Newest first"_s) << "the pick shows at once";
    ASSERT_TRUE(spinUntil([&] { return !state->saving(); }));

    EXPECT_EQ(plex.puts().size(), 1);
    // On the 500 reply the row goes back to the value from before the pick, and the failed choice
    // is not kept as a pending edit, so Save stays off.
    EXPECT_EQ(rowOf(*state, u"pref:episodeSort"_s)[u"subtitle"_s], u"Library default"_s);
    EXPECT_EQ(environment.errors, QStringList{u"Failed to update metadata"_s});
    EXPECT_FALSE(state->canSave());
}

TEST_F(MetadataEditScreenTest, SaveFollowsTheChangesAndClosesWithTrue)
{
    plex.server.on("PUT", u"/library/sections/1/all"_s, ScriptedResponse::text("", 200));
    auto state = open(plex.show());
    // Three answers for three openings of the title: a change, the loaded value again, and the
    // change once more. Save compares with the loaded value, so the second answer turns it off
    // although the field was edited twice.
    environment.texts_ = {u"Renamed"_s, u"The Expanse"_s, u"Renamed"_s};
    state->openField(u"title"_s);
    settle(*state, [&] { return state->canSave(); });
    EXPECT_TRUE(state->canSave());
    state->openField(u"title"_s);
    settle(*state, [&] { return !state->canSave(); });
    EXPECT_FALSE(state->canSave()) << "back to the loaded value";
    state->openField(u"title"_s);
    settle(*state, [&] { return state->canSave(); });

    state->save();
    EXPECT_TRUE(state->saving());
    EXPECT_FALSE(state->canSave());
    // Opened while the save runs. The environment would record a fourth request before answering
    // it, so the count of 3 below shows that no dialog was opened.
    state->openField(u"summary"_s);
    ASSERT_TRUE(spinUntil([&] { return !environment.pops.isEmpty(); }));
    EXPECT_EQ(environment.textRequests.size(), 3u) << "rows do nothing while saving";
    EXPECT_EQ(environment.successes, QStringList{u"Metadata updated"_s});
    // The page pops itself once, with true to tell its caller that something was saved.
    EXPECT_EQ(environment.pops, QVariantList{true});
    const QList<RecordedRequest> puts = plex.puts();
    ASSERT_EQ(puts.size(), 1);
    // The save is one request to the show's library section, with the field name carried as
    // title.value.
    EXPECT_EQ(puts[0].query.queryItemValue(u"title.value"_s), u"Renamed"_s);
}

TEST_F(MetadataEditScreenTest, AFailedSaveKeepsTheEditsPending)
{
    plex.server.on("PUT", u"/library/sections/1/all"_s, ScriptedResponse::withStatus(500));
    auto state = open(plex.show());
    // The answer drops one of the two genres, and the recorded request shows that the tag editor
    // was given the full stored list.
    environment.tagAnswers.push_back(QStringList{u"Drama"_s});
    state->openField(u"genre"_s);
    settle(*state, [&] { return state->canSave(); });
    EXPECT_EQ(environment.tagRequests, (std::vector<QStringList>{{u"Drama"_s, u"Sci-Fi"_s}}));
    state->save();
    ASSERT_TRUE(spinUntil([&] { return !environment.errors.isEmpty(); }));
    drainEvents();
    EXPECT_EQ(environment.errors, QStringList{u"Failed to update metadata"_s});
    // A failed save must not close the page, and Save stays on so that the edit can be sent again.
    EXPECT_TRUE(environment.pops.isEmpty());
    EXPECT_TRUE(state->canSave());
}

TEST_F(MetadataEditScreenTest, DatesOpenOnTheStoredDayOrTodayAndStorePadded)
{
    auto state = open(plex.show());
    environment.dates.push_back(QDate(1999, 3, 7));
    state->openField(u"originallyAvailableAt"_s);
    settle(*state, [&] { return state->canSave(); });
    ASSERT_EQ(environment.dateRequests.size(), 1u);
    EXPECT_EQ(environment.dateRequests[0].initialDate, QDate(2024, 5, 1)) << "nothing stored: today";
    EXPECT_EQ(environment.dateRequests[0].firstDate, QDate(1800, 1, 1));
    EXPECT_EQ(environment.dateRequests[0].lastDate, QDate(2200, 1, 1));
    // Stored with two digits for month and day, whichever way the picker returned the date.
    EXPECT_EQ(rowOf(*state, u"originallyAvailableAt"_s)[u"subtitle"_s], u"1999-03-07"_s);
    // No date is queued this time, so the dialog counts as cancelled. Only its request matters: it
    // now starts on the stored day.
    state->openField(u"originallyAvailableAt"_s);
    settle(*state);
    ASSERT_EQ(environment.dateRequests.size(), 2u);
    EXPECT_EQ(environment.dateRequests[1].initialDate, QDate(1999, 3, 7));
}

TEST_F(MetadataEditScreenTest, WithoutAClientOrForAnUnsupportedKindThePageCannotEdit)
{
    // A null client makes the environment throw when the state asks for one; loading still has to
    // end, with a message and without a usable page.
    ScriptedMetadataEditEnvironment none(locale.currentTranslations(), nullptr);
    MetadataEditScreenState missing(none, plex.show());
    missing.mount();
    ASSERT_TRUE(spinUntil([&] { return !missing.loading(); }));
    EXPECT_FALSE(missing.ready());
    EXPECT_EQ(none.errors, QStringList{u"Failed to update metadata"_s});

    // This part uses the fixture's own environment, whose client works, so its empty error list
    // belongs to the collection alone.
    const MediaItem collection = MediaItem::create(MediaBackend::plex, u"7"_s, MediaKind::collection,
                                                   {.serverId = plex.server.machineIdentifier()});
    auto state = open(collection);
    EXPECT_FALSE(state->ready());
    EXPECT_TRUE(environment.errors.isEmpty()) << "an unsupported kind shows no message";
}

TEST_F(MetadataEditScreenTest, AnotherItemWhileLoadingShowsOnlyTheSecondItem)
{
    plex.server.container(
            u"/library/metadata/43"_s,
            Json{{"Metadata",
                  Json::array({Json{
                          {"ratingKey", "43"}, {"type", "movie"}, {"title", "Heat"}, {"librarySectionID", 2}}})}});
    auto state = std::make_unique<MetadataEditScreenState>(environment, plex.show());
    state->mount();
    const MediaItem movie = MediaItem::create(MediaBackend::plex, u"43"_s, MediaKind::movie,
                                              {.title = u"Heat"_s,
                                               .summary = u"Crime."_s,
                                               .libraryId = u"2"_s,
                                               .serverId = plex.server.machineIdentifier()});
    // Replaces the item while the show's load is still running. A late reply for the show must not
    // overwrite the movie.
    state->setItem(movie);
    ASSERT_TRUE(spinUntil([&] { return !state->loading(); }));
    // Leaves time for the show's reply to arrive after the movie is ready, so that the checks
    // below would notice it.
    drainEvents(20);
    ASSERT_TRUE(state->ready());
    EXPECT_EQ(state->draft()->item.id(), u"43"_s);
    EXPECT_EQ(rowOf(*state, u"title"_s)[u"subtitle"_s], u"Heat"_s);
    // A preference of the show; finding its row here would mean that parts of the first item were
    // left behind.
    EXPECT_TRUE(rowOf(*state, u"pref:episodeSort"_s).isEmpty());
}

TEST_F(MetadataEditScreenTest, ArtworkChangesReloadTheRowWithoutEnablingSave)
{
    auto state = open(plex.show());
    // Set after the first load, so the new thumb can reach the row only if the editor asks the
    // server again.
    plex.server.container(u"/library/metadata/42"_s,
                          Json{{"Metadata",
                                Json::array({Json{{"ratingKey", "42"},
                                                  {"type", "show"},
                                                  {"title", "The Expanse"},
                                                  {"librarySectionID", 1},
                                                  {"thumb", "/library/metadata/42/thumb/99"}}})}});
    environment.artworkChanged = true;
    state->openField(u"artwork:posters"_s);
    ASSERT_TRUE(spinUntil(
            [&] { return rowOf(*state, u"artwork:posters"_s)[u"imagePath"_s] == u"/library/metadata/42/thumb/99"_s; }));
    // The picker has already sent its change, so the new picture is not a pending edit.
    EXPECT_FALSE(state->canSave());
}

// Calls the static formatter directly with hand-made fields, so no server or state is involved.
TEST(MetadataEditRows, SubtitlesByFieldType)
{
    const MetadataEditField tags{.key = u"genre"_s, .label = u"Genre"_s, .type = MetadataEditFieldType::stringList};
    // Tags are trimmed before they are joined with a comma, so " a " and "b" read "a, b".
    const MetadataEditValue::List raw{MetadataEditValue(u" a "_s), MetadataEditValue(u""_s), MetadataEditValue(u"b"_s)};
    EXPECT_EQ(MetadataEditScreenState::rowSubtitle(tags, MetadataEditValue(raw)), u"a, b"_s);

    const MetadataEditField ordering{.key = u"pref:showOrdering"_s,
                                     .label = u"Episode Ordering"_s,
                                     .type = MetadataEditFieldType::choice,
                                     .saveMode = MetadataEditSaveMode::immediate,
                                     .options = {{.value = u""_s, .label = u"Library default"_s},
                                                 {.value = u"tvdbAiring"_s, .label = u"TheTVDB (Aired)"_s}}};
    EXPECT_EQ(MetadataEditScreenState::rowSubtitle(ordering, MetadataEditValue(u""_s)), u"Library default"_s);
    // A stored value without a matching option is shown as it is, so a setting the editor does not
    // know stays visible.
    EXPECT_EQ(MetadataEditScreenState::rowSubtitle(ordering, MetadataEditValue(u"odd"_s)), u"odd"_s);
    // No value at all gives no subtitle, which keeps it apart from a stored value that has a
    // label.
    EXPECT_EQ(MetadataEditScreenState::rowSubtitle(ordering, MetadataEditValue()), std::nullopt);
}

} // namespace
} // namespace zorvan::test
