/*
 * Runs a metadata edit adapter against a scripted Plex server and checks both the draft it builds
 * and the exact requests it sends. A test scripts item 42, loads a draft of it, changes values,
 * then saves and reads the server's request log. The draft keeps current values beside baseline
 * values, and the tests follow how a load, a save, a failure and a reload move each of them. An
 * answer must be scripted before the call that needs it, and clearing the log separates the
 * traffic of one step from the next.
 */
#include "app/exceptions/media_server_exceptions.h"
#include "app/services/metadata_edit/plex_metadata_edit_adapter.h"
#include "tests/app/services/plex/plex_client_fixture.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using V = MetadataEditValue;
using Pairs = QList<std::pair<QString, QString>>;

// The query of a request, each value decoded once, in the order sent.
Pairs decodedQuery(const RecordedRequest &request)
{
    Pairs pairs;
    for (const QByteArray &pair : rawQueryPairs(request)) {
        // Splits at the first '=', so a later one stays in the value. Keys are decoded as well,
        // which makes "genre%5B0%5D" read "genre[0]".
        const qsizetype eq = pair.indexOf('=');
        pairs.append({QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(pair.mid(eq + 1))});
    }
    return pairs;
}

// Builds the form in which the server lists tags, one object per name: {"Ann", "Bob"} becomes
// [{"tag":"Ann"},{"tag":"Bob"}]. The order is kept, and the genre test depends on it.
Json tagList(std::initializer_list<const char *> names)
{
    Json out = Json::array();
    for (const char *name : names)
        out.push_back(Json{{"tag", name}});
    return out;
}

// Returns a reference into the schema passed in, valid no longer than that schema; tests that keep
// a field copy it into a value. An unknown key throws, so a renamed field fails the test at the
// lookup.
const MetadataEditField &fieldOf(const QList<MetadataEditSection> &schema, const QString &key)
{
    for (const MetadataEditSection &section : schema) {
        for (const MetadataEditField &field : section.fields) {
            if (field.key == key)
                return field;
        }
    }
    throw std::runtime_error("no such field");
}

// Gives each test its own client and adapter. Members are initialized in the order they are
// declared, so plex must stay above adapter, whose initializer uses it. The cast yields null if
// the factory returns another adapter type, which the first test asserts against.
struct PlexMetadataEditAdapterTest : PlexClientFixture
{
    std::shared_ptr<PlexClient> plex = client();
    std::shared_ptr<PlexMetadataEditAdapter> adapter = std::dynamic_pointer_cast<PlexMetadataEditAdapter>(
            metadataEditAdapterFor(plex, locale.currentTranslations()));

    // Item 42 of the given type; "includePreferences=1" answers `settings` (or `prefsStatus`).
    void serveItem(const char *type, Json extra, Json settings = Json::array(), int prefsStatus = 200)
    {
        const Json entry = metadata(QStringLiteral("42"), type, std::move(extra));
        // The values are captured by copy because the handler runs after this call has returned.
        // Calling serveItem again scripts the same path anew, and the tests then rely on the newer
        // answer.
        server.on("GET", QStringLiteral("/library/metadata/42"),
                  [entry, settings, prefsStatus](const RecordedRequest &r) {
                      // One path serves two requests, the plain item and the item with its
                      // preferences. Telling them apart by the query lets a test fail just the
                      // second: with prefsStatus 500 the plain one still answers.
                      if (r.query.hasQueryItem(QStringLiteral("includePreferences"))) {
                          if (prefsStatus != 200)
                              return ScriptedResponse::withStatus(prefsStatus);
                          Json withPrefs = entry;
                          withPrefs["Preferences"] = Json{{"Setting", settings}};
                          return ScriptedResponse::json(
                                  FakePlexServer::envelope(Json{{"Metadata", Json::array({withPrefs})}}));
                      }
                      return ScriptedResponse::json(FakePlexServer::envelope(Json{{"Metadata", Json::array({entry})}}));
                  });
    }

    // Starts from an item with nothing but id, kind and the given changes, so other values in the
    // draft must come from the server's answers.
    std::shared_ptr<MetadataEditDraft> load(MediaKind kind, MediaItem::Changes changes = {})
    {
        return runTask(adapter->load(MediaItem::create(MediaBackend::plex, QStringLiteral("42"), kind, changes)));
    }

    // What the adapter sent, without the client's own probes of the server root.
    QList<RecordedRequest> librarySent() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : server.requests()) {
            if (r.path.startsWith(u"/library/"))
                out.append(r);
        }
        return out;
    }

    // Both loads of the item share a path, so the count goes by the query item. Compared with the
    // total for that path it shows how many plain fetches there were.
    int requestsWithPreferences() const
    {
        int n = 0;
        for (const RecordedRequest &r : server.requestsTo(QStringLiteral("/library/metadata/42")))
            n += r.query.hasQueryItem(QStringLiteral("includePreferences")) ? 1 : 0;
        return n;
    }
};

// Takes one draft through two saves. The first sends just the genres and the second just the
// texts, because a successful save turns the current values into the new baseline.
TEST_F(PlexMetadataEditAdapterTest, RenamedGenreIsOneLockedWriteWithTheOldNameEncodedForRemoval)
{
    ASSERT_TRUE(adapter);
    serveItem("movie",
              Json{{"summary", "S"},
                   {"librarySectionID", 1},
                   {"Genre", tagList({"Drama", "War, Epic", "Action"})},
                   {"Director", tagList({"Ann", "Bob"})}});
    // The 1 in this path is the librarySectionID scripted above: items are written through their
    // section, with the item's own id in the query.
    server.on("PUT", QStringLiteral("/library/sections/1/all"), ScriptedResponse::withStatus(200));
    const auto draft = load(MediaKind::movie);
    EXPECT_EQ(metadataStringList(draft->value(QStringLiteral("genre"))), (QStringList{"Drama", "War, Epic", "Action"}));
    EXPECT_FALSE(adapter->hasChanges(*draft));

    // One tag goes and another comes, so the save has to send the new list and also name the tag
    // that was dropped.
    draft->setValue(QStringLiteral("genre"), V(QStringList{"Drama", "War", "Action"}));
    draft->setValue(QStringLiteral("director"), V(QStringList{"Bob", "Ann"})); // reordered: no change
    ASSERT_TRUE(adapter->hasChanges(*draft));
    EXPECT_TRUE(runTask(adapter->save(draft)));

    const QList<RecordedRequest> puts = server.requestsTo(QStringLiteral("/library/sections/1/all"));
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].method, "PUT");
    // The new list comes first with its indexes, then the dropped name, then the lock. That name
    // is encoded once within the value and once more by the query, so after a single decoding its
    // comma still reads %2C and stays distinct from a plain comma. The director is absent, since
    // the same names in another order are no change.
    EXPECT_EQ(decodedQuery(puts[0]),
              (Pairs{{"type", "1"},
                     {"id", "42"},
                     {"genre[0].tag.tag", "Drama"},
                     {"genre[1].tag.tag", "War"},
                     {"genre[2].tag.tag", "Action"},
                     {"genre[].tag.tag-", "War%2C%20Epic"},
                     {"genre.locked", "1"}}));
    // Without a new baseline the genres would be sent again with the texts below.
    EXPECT_FALSE(adapter->hasChanges(*draft));

    // Texts go as entered, each with its lock; a cleared one as the empty text.
    draft->setValue(QStringLiteral("title"), V(QStringLiteral(" New ")));
    draft->setValue(QStringLiteral("summary"), V());
    EXPECT_TRUE(runTask(adapter->save(draft)));
    // value(1) is the second write. If there were none it would give a default request, and the
    // comparison would fail without reading past the list.
    EXPECT_EQ(decodedQuery(server.requestsTo(QStringLiteral("/library/sections/1/all")).value(1)),
              (Pairs{{"type", "1"},
                     {"id", "42"},
                     {"title.value", " New "},
                     {"title.locked", "1"},
                     {"summary.value", ""},
                     {"summary.locked", "1"}}));
}

// Preferences have a route of their own: saveImmediateField writes one field at once to the item's
// prefs path and leaves other edits waiting. The test takes it through a success, a server error
// and a field that is no preference.
TEST_F(PlexMetadataEditAdapterTest, PreferenceIsWrittenAloneAndAFailureLeavesTheBaseline)
{
    serveItem("show", Json{{"summary", "S"}, {"librarySectionID", 2}},
              Json::array({Json{{"id", "episodeSort"}, {"value", -1}}, Json{{"id", "showOrdering"}, {"value", ""}}}));
    const auto draft = load(MediaKind::show);
    // The server reported the number -1; the draft holds it as text, the same type as the option
    // values in the schema.
    EXPECT_EQ(draft->value(QStringLiteral("pref:episodeSort")).text(), QStringLiteral("-1"));
    EXPECT_EQ(draft->value(QStringLiteral("pref:showOrdering")).text(), QString());
    EXPECT_TRUE(draft->value(QStringLiteral("pref:flattenSeasons")).isNone()); // not reported
    const MetadataEditField sort = fieldOf(adapter->schemaFor(*draft), QStringLiteral("pref:episodeSort"));

    draft->setValue(QStringLiteral("title"), V(QStringLiteral("Pending")));
    draft->setValue(sort.key, V(QStringLiteral("1")));
    server.on("PUT", QStringLiteral("/library/metadata/42/prefs"), ScriptedResponse::withStatus(200));
    // Drops the requests made by the load, so the log below begins with the preference write.
    server.clearRequests();
    EXPECT_TRUE(runTask(adapter->saveImmediateField(draft, sort, QStringLiteral("1"))));
    const QList<RecordedRequest> sent = librarySent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_EQ(sent[0].path, QStringLiteral("/library/metadata/42/prefs"));
    // The key loses its "pref:" prefix on the way out, and the query carries none of the type, id
    // or lock entries of an ordinary save.
    EXPECT_EQ(rawQuery(sent[0]), QByteArray("episodeSort=1"));
    // The write moves the baseline of this one field from -1 to 1.
    EXPECT_FALSE(draft->fieldChanged(sort.key));
    EXPECT_TRUE(adapter->hasChanges(*draft)); // the title edit is still pending

    server.on("PUT", QStringLiteral("/library/metadata/42/prefs"), ScriptedResponse::withStatus(500));
    draft->setValue(sort.key, V(QStringLiteral("0")));
    EXPECT_THROW(runTask(adapter->saveImmediateField(draft, sort, QStringLiteral("0"))), MediaServerHttpException);
    // The baseline stays at the last value the server accepted: -1 when loaded, 1 after the first
    // write, and the refused 0 leaves it there.
    EXPECT_EQ(draft->baselineValues.value(sort.key).text(), QStringLiteral("1"));
    EXPECT_TRUE(adapter->hasChanges(*draft));

    const MetadataEditField title = fieldOf(adapter->schemaFor(*draft), QStringLiteral("title"));
    // The title does not belong on the immediate route and is turned down with ArgumentError,
    // unlike the HTTP exception of a failed write.
    EXPECT_THROW(runTask(adapter->saveImmediateField(draft, title, QStringLiteral("x"))), ArgumentError);
}

// Checks which requests each kind of load makes. The parts share the id 42, so a script must be
// renewed before the load that depends on it, and the log cleared before requests are counted.
TEST_F(PlexMetadataEditAdapterTest, LoadingAcrossKindsAndPreferenceFailures)
{
    // A show whose preferences fail still opens, without advanced values.
    serveItem("show", Json{{"summary", "S"}, {"librarySectionID", 2}}, Json::array(), 500);
    const auto show = load(MediaKind::show);
    EXPECT_TRUE(show->value(QStringLiteral("pref:episodeSort")).isNone());
    // The library id came with the plain fetch, as the number 2 turned into text, so failed
    // preferences do not cost the draft its target for saving.
    EXPECT_EQ(show->loadedItem.libraryId(), QStringLiteral("2"));

    // An episode reads no preferences and has no advanced section.
    server.clearRequests();
    serveItem("episode", Json{{"summary", "S"}, {"librarySectionID", 2}});
    const auto episode = load(MediaKind::episode);
    EXPECT_EQ(requestsWithPreferences(), 0);
    QStringList titles;
    for (const MetadataEditSection &section : adapter->schemaFor(*episode))
        titles.append(section.title);
    // A show has a fourth section after these three, which holds its preferences; ShowSchema reads
    // it by position.
    EXPECT_EQ(titles, (QStringList{"Basic Info", "Tags", "Artwork"}));

    // An item that already has its summary and library is not fetched again.
    server.clearRequests();
    const auto known = load(MediaKind::movie, {.summary = QStringLiteral("S"), .libraryId = QStringLiteral("3")});
    // One request in total and one with preferences together mean that no plain fetch took place.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/library/metadata/42")).size(), 1); // the preferences only
    EXPECT_EQ(requestsWithPreferences(), 1);
    EXPECT_EQ(known->value(QStringLiteral("title")).text(), QString());

    // Without a library section nothing is saved.
    serveItem("movie", Json{{"summary", "S"}});
    const auto orphan = load(MediaKind::movie);
    // A real change, so the false below is due to the missing section and not to a draft with
    // nothing to save.
    orphan->setValue(QStringLiteral("title"), V(QStringLiteral("T")));
    server.clearRequests();
    // With no section id there is no path to write to; the save reports this by its result and
    // does not throw.
    EXPECT_FALSE(runTask(adapter->save(orphan)));
    EXPECT_TRUE(librarySent().isEmpty());
}

// Fixes the sections, keys and options offered for a show. Sections are read by position, artwork
// at 2 and preferences at 3, so a new section in between would shift both.
TEST_F(PlexMetadataEditAdapterTest, ShowSchema)
{
    serveItem("show", Json{{"summary", "S"}, {"librarySectionID", 2}});
    const auto draft = load(MediaKind::show);
    const QList<MetadataEditSection> &schema = adapter->schemaFor(*draft);
    ASSERT_EQ(schema.size(), 4);
    QStringList artworkKeys;
    for (const MetadataEditField &field : schema[2].fields)
        artworkKeys.append(field.key);
    EXPECT_EQ(artworkKeys,
              (QStringList{"artwork:posters", "artwork:arts", "artwork:clearLogos", "artwork:squareArts"}));
    QStringList advanced;
    // mid(5) cuts off "pref:", so "pref:showOrdering" is compared as "showOrdering".
    for (const MetadataEditField &field : schema[3].fields)
        advanced.append(field.key.mid(5));
    // The fields must match preferenceIds in content and order, so an id added in one place alone
    // shows up here.
    EXPECT_EQ(advanced, PlexMetadataEditAdapter::preferenceIds(MediaKind::show));

    const MetadataEditField keep = fieldOf(schema, QStringLiteral("pref:autoDeletionItemPolicyUnwatchedLibrary"));
    // The sign carries the meaning of this value: "5" keeps a number of episodes, while "-3" in
    // the next check counts days.
    EXPECT_EQ(keep.options[1], (MetadataEditOption{"5", "5 latest episodes"}));
    EXPECT_EQ(keep.options[4], (MetadataEditOption{"-3", "Episodes added in the past 3 days"}));
    const MetadataEditField ordering = fieldOf(schema, QStringLiteral("pref:showOrdering"));
    EXPECT_EQ(ordering.options[0], (MetadataEditOption{"", "Library default"}));
    const MetadataEditField audio = fieldOf(schema, QStringLiteral("pref:audioLanguage"));
    // The size includes the default entry at index 0, which leaves 54 others, beginning with "en".
    // It is asserted because the next checks index into the list.
    ASSERT_EQ(audio.options.size(), 55);
    EXPECT_EQ(audio.options[0], (MetadataEditOption{"", "Account default"}));
    EXPECT_EQ(audio.options[1].value, QStringLiteral("en"));
    EXPECT_EQ(fieldOf(schema, QStringLiteral("pref:languageOverride")).options.size(), 46);
    EXPECT_EQ(fieldOf(schema, QStringLiteral("pref:useOriginalTitle")).options[2], (MetadataEditOption{"1", "Yes"}));
    EXPECT_EQ(fieldOf(schema, QStringLiteral("pref:subtitleMode")).options[0],
              (MetadataEditOption{"-1", "Account default"}));

    // Support is decided from the client and the kind alone, without loading an item or building a
    // draft.
    EXPECT_TRUE(supportsMetadataEdit(plex.get(), MediaKind::season));
    EXPECT_FALSE(supportsMetadataEdit(plex.get(), MediaKind::collection));
    EXPECT_FALSE(supportsMetadataEdit(plex.get(), MediaKind::track));
}

// Artwork does not wait for save: picking or uploading a picture sends its own request at once,
// and the draft takes in the new picture later through syncReloadedItem.
TEST_F(PlexMetadataEditAdapterTest, Artwork)
{
    serveItem("movie", Json{{"summary", "S"}, {"librarySectionID", 1}, {"thumb", "/t/1"}});
    const auto draft = load(MediaKind::movie);
    // The item's thumb becomes the poster value. No background was scripted, so that field holds
    // none.
    EXPECT_EQ(draft->value(QStringLiteral("artwork:posters")).text(), QStringLiteral("/t/1"));
    EXPECT_TRUE(draft->value(QStringLiteral("artwork:arts")).isNone());
    const MetadataEditField poster = fieldOf(adapter->schemaFor(*draft), QStringLiteral("artwork:posters"));

    // Three entries for three cases. The first has a preview and an identifier and uses both; the
    // second has just a key, which serves as both; the third has a preview but nothing to select
    // it by, so it is left out of the result.
    server.container(QStringLiteral("/library/metadata/42/posters"),
                     Json{{"Metadata",
                           Json::array({Json{{"ratingKey", "upload://a"}, {"thumb", "/th/a"}, {"selected", true}},
                                        Json{{"key", "https://img/b"}}, Json{{"thumb", "/th/c"}}})}});
    EXPECT_EQ(runTask(adapter->fetchArtwork(draft, poster)),
              (QList<MetadataArtworkOption>{{"/th/a", "upload://a", true}, {"https://img/b", "https://img/b", false}}));
    // A field that is not artwork gives an empty list instead of an error.
    EXPECT_TRUE(runTask(adapter->fetchArtwork(draft, fieldOf(adapter->schemaFor(*draft), QStringLiteral("title"))))
                        .isEmpty());

    // Choices are listed under the plural "posters", but a picture is set through the singular
    // "poster", for a pick and an upload alike.
    server.on("PUT", QStringLiteral("/library/metadata/42/poster"), ScriptedResponse::withStatus(200));
    server.clearRequests();
    // A URL of blanks and an upload of no bytes are both refused before a request is made, as the
    // empty log below confirms.
    EXPECT_FALSE(runTask(adapter->applyArtworkFromUrl(draft, poster, QStringLiteral("   "))));
    EXPECT_FALSE(runTask(adapter->uploadArtwork(draft, poster, QByteArray(), QStringLiteral("x.png"))));
    EXPECT_TRUE(librarySent().isEmpty());
    // The option goes out by its identifier, not by its preview path, and it is sent even though
    // it is already marked as selected.
    EXPECT_TRUE(runTask(adapter->applyArtworkOption(draft, poster, {"/th/a", "upload://a", true})));
    EXPECT_EQ(decodedQuery(librarySent().value(0)), (Pairs{{"url", "upload://a"}}));
    EXPECT_TRUE(runTask(adapter->uploadArtwork(draft, poster, QByteArray("bytes"), QStringLiteral("x.png"))));
    // Index 1, because the pick above is still in the log at index 0. The bytes travel as the raw
    // body, and the content type is the generic one despite the .png name.
    EXPECT_EQ(librarySent().value(1).path, QStringLiteral("/library/metadata/42/poster"));
    EXPECT_EQ(librarySent().value(1).body, QByteArray("bytes"));
    EXPECT_EQ(librarySent().value(1).header("Content-Type"), QByteArray("application/octet-stream"));

    MediaItem reloaded = draft->loadedItem.copyWith({.thumbPath = QStringLiteral("/t/2")});
    adapter->syncReloadedItem(*draft, reloaded);
    EXPECT_EQ(draft->value(QStringLiteral("artwork:posters")).text(), QStringLiteral("/t/2"));
    // A reload moves the value to /t/2 but leaves the baseline at /t/1, so the draft can still
    // tell that the poster changed since it was loaded.
    EXPECT_EQ(draft->baselineValues.value(QStringLiteral("artwork:posters")).text(), QStringLiteral("/t/1"));
}

} // namespace
