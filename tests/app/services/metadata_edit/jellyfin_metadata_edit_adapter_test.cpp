/*
 * Loads server items as JSON into an edit draft, changes values, saves, and compares the body
 * posted back with what the server first sent. A scripted fake server answers the requests and
 * records them, so assertions look both at the draft and at the traffic. A save replaces the
 * draft's raw item and baseline, which makes the steps inside a test depend on their order.
 * Further tests cover artwork: choosing an upload's content type, listing remote images, and
 * fetching them from a second server without the client's token.
 */
#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/metadata_edit/jellyfin_metadata_edit_adapter.h"
#include "app/utils/cache_manager.h"
#include "app/utils/errors.h"
#include "app/utils/media_image_helper.h"
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"
#include "tests/support/temp_data_root.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using V = MetadataEditValue;

// Several members are deliberately of the wrong type: a numeric provider id, a null one, a bare
// string among the studios, a number among the locked fields and text for LockData. The save test
// depends on each of them, so changing this item means changing its expected body too. There is no
// Tags member, which lets the label field be filled from TagItems.
const char *const filmItem = R"({
  "Id": "i1", "Name": "Film", "ForcedSortName": "Film, The", "Overview": "Plot",
  "PremiereDate": "2020-01-02T00:00:00.0000000Z", "Taglines": ["One", "Two"],
  "Trickplay": {"320": {"Width": 320}},
  "ProviderIds": {"Tmdb": 123, "Imdb": "tt1", "Gone": null},
  "Custom": {"Nested": [1, "two"]},
  "Genres": ["Drama"], "GenreItems": [{"Name": "Drama", "Id": "g1"}],
  "TagItems": [{"Name": "kept", "Id": "t1"}],
  "Studios": [{"Name": "Acme", "Id": "s1"}, "junk"],
  "People": [{"Name": "Ann Actor", "Type": "Actor", "Role": "Hero", "Id": "p1"},
             {"Name": "john doe", "Type": "Director", "Id": "p2", "PrimaryImageTag": "x"}],
  "LockedFields": ["Name", 3], "LockData": "yes"
})";

// Builds an adapter on a fake server of the chosen dialect. The adapter is created from both the
// client and the translations, so it is declared last and destroyed before either of them.
struct JellyfinAdapterFixture
{
    explicit JellyfinAdapterFixture(FakeJellyfinServer::Dialect dialect = FakeJellyfinServer::Dialect::jellyfin)
        : f(dialect)
    {
        // The cast yields null if the factory picks another adapter type. The first test asserts
        // on this pointer; the others dereference it straight away.
        adapter = std::dynamic_pointer_cast<JellyfinMetadataEditAdapter>(
                metadataEditAdapterFor(f.client, locale.currentTranslations()));
    }

    // Scripts the reply and then loads, so one test can load several different bodies in turn. The
    // path is fixed to item i1. The changes argument fills the local MediaItem, the source of
    // fallback values when the server's JSON lacks a member.
    std::shared_ptr<MetadataEditDraft> load(const char *raw, MediaKind kind = MediaKind::movie,
                                            MediaItem::Changes changes = {})
    {
        f.server.onJson("GET", f.server.singleItemPath(QStringLiteral("i1")), QByteArray(raw));
        const MediaItem item = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("i1"), kind, changes);
        return runTask(adapter->load(item));
    }

    // The index counts POSTs to the item from zero, so it follows the order of saves in a test.
    // QList::value gives a default request when the index is out of range, so a missing save shows
    // up as an empty body and not as an out-of-bounds access.
    Json sentBody(int index = 0) const
    {
        return parseJson(f.server.requestsTo("POST", QStringLiteral("/Items/i1")).value(index).body);
    }

    i18n::LocaleSettings locale;
    JellyfinClientFixture f;
    std::shared_ptr<JellyfinMetadataEditAdapter> adapter;
};

TEST(JellyfinMetadataEditAdapter, LoadReadsTheServerItemWithTheItemAsFallback)
{
    JellyfinAdapterFixture j;
    ASSERT_TRUE(j.adapter);
    // Title, tagline and studio are given on both sides to show that the server's values win. The
    // thumb path has no counterpart in the JSON, so it does reach the draft.
    const auto draft = j.load(filmItem, MediaKind::movie,
                              {.title = QStringLiteral("Ignored"),
                               .tagline = QStringLiteral("Item tagline"),
                               .studio = QStringLiteral(" Item Studio "),
                               .thumbPath = QStringLiteral("/p")});
    const auto text = [&](const char *key) { return draft->value(QString::fromLatin1(key)).text(); };
    const auto list = [&](const char *key) { return metadataStringList(draft->value(QString::fromLatin1(key))); };
    EXPECT_EQ(text("title"), QStringLiteral("Film"));
    EXPECT_EQ(text("titleSort"), QStringLiteral("Film, The"));
    // The date field holds just the day: 2020-01-02T00:00:00.0000000Z becomes 2020-01-02.
    EXPECT_EQ(text("originallyAvailableAt"), QStringLiteral("2020-01-02"));
    EXPECT_EQ(text("originalTitle"), QString());
    // The form has a single tagline, taken from the first entry of the server's list; "Two" stays
    // behind in the raw item.
    EXPECT_EQ(text("tagline"), QStringLiteral("One"));
    // The bare string "junk" in Studios is skipped without failing the load.
    EXPECT_EQ(list("studio"), QStringList{"Acme"});
    EXPECT_EQ(list("director"), QStringList{"john doe"});
    EXPECT_EQ(list("genre"), QStringList{"Drama"});
    EXPECT_EQ(list("label"), QStringList{"kept"}); // from TagItems when Tags is empty
    EXPECT_EQ(text("artwork:Primary"), QStringLiteral("/p"));
    EXPECT_TRUE(draft->value(QStringLiteral("artwork:Logo")).isNone());

    // Without those members the item's own fields fill in.
    const auto bare = j.load(R"({"Id": "i1"})", MediaKind::movie,
                             {.title = QStringLiteral("From item"),
                              .tagline = QStringLiteral("Item tagline"),
                              .studio = QStringLiteral(" Item Studio ")});
    EXPECT_EQ(bare->value(QStringLiteral("title")).text(), QStringLiteral("From item"));
    EXPECT_EQ(bare->value(QStringLiteral("tagline")).text(), QStringLiteral("Item tagline"));
    // The item's studio is one text, " Item Studio ", and arrives trimmed as a list with one
    // entry.
    EXPECT_EQ(metadataStringList(bare->value(QStringLiteral("studio"))), QStringList{"Item Studio"});

    // A season has no tags; an episode only director and writer.
    QStringList sections;
    const auto season = j.load(R"({"Id": "i1"})", MediaKind::season);
    for (const MetadataEditSection &section : j.adapter->schemaFor(*season))
        sections.append(section.title);
    EXPECT_EQ(sections, (QStringList{"Basic Info", "Artwork"}));
    const auto episode = j.load(R"({"Id": "i1"})", MediaKind::episode);
    // Index 1 is the section right after the basic fields.
    EXPECT_EQ(j.adapter->schemaFor(*episode)[1].fields.size(), 2);

    j.f.server.onStatus("GET", j.f.server.singleItemPath(QStringLiteral("gone")), 404);
    const MediaItem gone = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("gone"), MediaKind::movie);
    // A 404 for the item surfaces as a StateError and not as an empty draft.
    EXPECT_THROW(runTask(j.adapter->load(gone)), StateError);
    // A present Name of the wrong type is an error; the fallback to the item's title applies when
    // the member is absent.
    EXPECT_THROW(j.load(R"({"Id": "i1", "Name": 7})"), TypeError);
}

// Compares the complete body, so a member that is lost, added or altered by a save fails the test
// even if no field of the form shows it.
TEST(JellyfinMetadataEditAdapter, RenamedDirectorKeepsHisIdAndEverythingElseGoesBackAsItCame)
{
    JellyfinAdapterFixture j;
    j.f.server.onStatus("POST", QStringLiteral("/Items/i1"), 204);
    const auto draft = j.load(filmItem);
    // The new name differs from the loaded "john doe" in letter case alone. That is enough to
    // count as a change, yet must still match the existing person so that his Id and image tag
    // survive.
    draft->setValue(QStringLiteral("director"), V(QStringList{"John Doe"}));
    ASSERT_TRUE(j.adapter->hasChanges(*draft));
    ASSERT_TRUE(runTask(j.adapter->save(draft)));

    const Json body = j.sentBody();
    // Apart from the director, the differences from the loaded item are clean-ups made on saving:
    // Trickplay is dropped, the Tmdb id 123 becomes "123", the null id becomes "", "junk" and the
    // locked field 3 disappear, LockData "yes" becomes false, and Tags is written from the label
    // value.
    const Json expected = parseJson(QStringLiteral(R"({
      "Id": "i1", "Name": "Film", "ForcedSortName": "Film, The", "Overview": "Plot",
      "PremiereDate": "2020-01-02T00:00:00.0000000Z", "Taglines": ["One", "Two"],
      "ProviderIds": {"Tmdb": "123", "Imdb": "tt1", "Gone": ""},
      "Custom": {"Nested": [1, "two"]},
      "Genres": ["Drama"], "GenreItems": [{"Name": "Drama", "Id": "g1"}],
      "TagItems": [{"Name": "kept", "Id": "t1"}],
      "Studios": [{"Name": "Acme", "Id": "s1"}],
      "People": [{"Name": "Ann Actor", "Type": "Actor", "Role": "Hero", "Id": "p1"},
                 {"Name": "John Doe", "Type": "Director", "Id": "p2", "PrimaryImageTag": "x"}],
      "LockedFields": ["Name"], "LockData": false,
      "Tags": ["kept"]
    })"));
    EXPECT_EQ(body, expected) << body.dump();
    EXPECT_FALSE(body.contains("Trickplay"));
    EXPECT_FALSE(j.adapter->hasChanges(*draft));
    // The sent body becomes the new raw item, so the next save builds on it and not on the JSON
    // first loaded.
    EXPECT_EQ(draft->extras.value(QStringLiteral("raw")), body);

    // A second save starts from the body just sent and the values just saved.
    draft->setValue(QStringLiteral("director"), V(QStringList{"John Doe", "New Person"}));
    // A blank sort title is sent as null, unlike a blank title, which is sent as an empty string
    // further down.
    draft->setValue(QStringLiteral("titleSort"), V(QStringLiteral("  ")));
    draft->setValue(QStringLiteral("tagline"), V(QStringLiteral(" Fresh ")));
    // "ACME" matches the existing "Acme" regardless of case: the new spelling is sent with the old
    // Id s1. "Other" matches nothing and is sent with a name alone.
    draft->setValue(QStringLiteral("studio"), V(QStringList{"ACME", "Other"}));
    draft->setValue(QStringLiteral("originallyAvailableAt"), V(QStringLiteral("2021-05-06")));
    ASSERT_TRUE(runTask(j.adapter->save(draft)));
    const Json second = j.sentBody(1);
    // The actor is kept although the edit concerned directors. John Doe finds his Id through the
    // spelling saved before, and the new person gets a name and type but no Id.
    EXPECT_EQ(second["People"], parseJson(QStringLiteral(R"([
      {"Name": "Ann Actor", "Type": "Actor", "Role": "Hero", "Id": "p1"},
      {"Name": "John Doe", "Type": "Director", "Id": "p2", "PrimaryImageTag": "x"},
      {"Name": "New Person", "Type": "Director"}])")));
    EXPECT_TRUE(second["ForcedSortName"].is_null());
    // Only the first tagline is replaced, trimmed; the second has no field in the form and must
    // not be lost.
    EXPECT_EQ(second["Taglines"], parseJson(QStringLiteral(R"(["Fresh", "Two"])")));
    EXPECT_EQ(second["Studios"], parseJson(QStringLiteral(R"([{"Name": "ACME", "Id": "s1"}, {"Name": "Other"}])")));
    // An edited date goes out as entered, without the time part that the loaded value had.
    EXPECT_EQ(second["PremiereDate"], "2021-05-06");
    EXPECT_EQ(second["Name"], "Film");

    // Cleared title and tagline.
    draft->setValue(QStringLiteral("title"), V(QStringLiteral(" ")));
    draft->setValue(QStringLiteral("tagline"), V(QString()));
    ASSERT_TRUE(runTask(j.adapter->save(draft)));
    EXPECT_EQ(j.sentBody(2)["Name"], "");
    // Clearing the tagline empties the whole list, so "Two" goes as well and does not move up to
    // first place.
    EXPECT_EQ(j.sentBody(2)["Taglines"], Json::array());

    // A failed save keeps the raw item and the pending edit.
    j.f.server.onStatus("POST", QStringLiteral("/Items/i1"), 500);
    draft->setValue(QStringLiteral("summary"), V(QStringLiteral("Other plot")));
    // Taken by value before the save, so the comparison below would notice a raw item overwritten
    // ahead of the server's answer.
    const Json rawBefore = draft->extras.value(QStringLiteral("raw"));
    // An HTTP error is thrown, not reported as false. Raw item and baseline must move after
    // success alone, otherwise the pending edit would look saved.
    EXPECT_THROW(runTask(j.adapter->save(draft)), MediaServerHttpException);
    EXPECT_EQ(draft->extras.value(QStringLiteral("raw")), rawBefore);
    EXPECT_TRUE(j.adapter->hasChanges(*draft));
}

// Changes nothing but the summary, yet expects GenreItems and TagItems to be rewritten from the
// names, without the Ids g1 and t1. The Jellyfin dialect sends both back with their Ids. Studios
// keep theirs in either dialect.
TEST(JellyfinMetadataEditAdapter, EmbyRebuildsGenreAndTagItemsOnEverySave)
{
    JellyfinAdapterFixture j(FakeJellyfinServer::Dialect::emby);
    j.f.server.onStatus("POST", QStringLiteral("/Items/i1"), 204);
    const auto draft = j.load(filmItem);
    draft->setValue(QStringLiteral("summary"), V(QStringLiteral("Changed")));
    ASSERT_TRUE(runTask(j.adapter->save(draft)));
    const Json body = j.sentBody();
    EXPECT_EQ(body["Overview"], "Changed");
    EXPECT_EQ(body["GenreItems"], parseJson(QStringLiteral(R"([{"Name": "Drama"}])")));
    EXPECT_EQ(body["TagItems"], parseJson(QStringLiteral(R"([{"Name": "kept"}])")));
    EXPECT_EQ(body["People"].size(), 2u);
    EXPECT_EQ(body["Studios"], parseJson(QStringLiteral(R"([{"Name": "Acme", "Id": "s1"}])")));
}

// The bytes decide first, then the file name's extension in any letter case, and image/jpeg is the
// answer when neither helps.
TEST(JellyfinMetadataEditAdapter, UploadContentTypeFromTheBytesFirst)
{
    // The length is 12: an eight-byte PNG signature followed by "rest".
    const QByteArray png("\x89PNG\r\n\x1a\nrest", 12);
    struct Case
    {
        QByteArray bytes;
        const char *name;
        const char *type;
    };
    // Literals with embedded zero bytes need an explicit length, since QByteArray would otherwise
    // stop at the first zero. RIFF alone is not enough for WebP: the WAVE case gets its type from
    // the name x.Webp. Four bytes of the PNG signature are too few as well, and as "short" has no
    // extension, that case ends at image/jpeg.
    const Case cases[] = {
            {png, "x.JPEG", "image/png"},
            {QByteArray("\xff\xd8\xff\xe0", 4), "x.png", "image/jpeg"},
            {QByteArray("GIF89a..."), "x", "image/gif"},
            {QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), "x", "image/webp"},
            {QByteArray("BMxx"), "x", "image/bmp"},
            {QByteArray("RIFF\0\0\0\0WAVE", 12), "x.Webp", "image/webp"},
            {QByteArray("????"), "photo.PNG", "image/png"},
            {QByteArray("????"), "x", "image/jpeg"},
            {QByteArray("\x89PNG", 4), "short", "image/jpeg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(metadataImageContentType(c.bytes, QString::fromLatin1(c.name)), QString::fromLatin1(c.type))
                << c.name;

    JellyfinAdapterFixture j;
    j.f.server.onStatus("POST", QStringLiteral("/Items/i1/Images/Primary"), 204);
    const auto draft = j.load(filmItem);
    // Artwork is the last section and the primary image its first field; the assertion below stops
    // the test if that order changes.
    const MetadataEditField poster = j.adapter->schemaFor(*draft).last().fields[0];
    ASSERT_EQ(poster.key, QStringLiteral("artwork:Primary"));
    // Empty data is refused before a request is made, which the count of two uploads below
    // confirms.
    EXPECT_FALSE(runTask(j.adapter->uploadArtwork(draft, poster, QByteArray(), QStringLiteral("x.png"))));
    ASSERT_TRUE(runTask(j.adapter->uploadArtwork(draft, poster, png, QStringLiteral("x.JPEG"))));
    ASSERT_TRUE(runTask(j.adapter->uploadArtwork(draft, poster, QByteArray("????"), QStringLiteral("x"))));
    const QList<RecordedRequest> uploads = j.f.server.requestsTo(QStringLiteral("/Items/i1/Images/Primary"));
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].header("Content-Type"), QByteArray("image/png"));
    // The body is the Base64 text of the image, while the Content-Type header names the image
    // format itself.
    EXPECT_EQ(uploads[0].body, png.toBase64());
    EXPECT_EQ(uploads[1].header("Content-Type"), QByteArray("image/jpeg"));
}

// Follows remote image options from listing through thumbnail download to applying one, and checks
// that another host receives no token in the address or the headers.
TEST(JellyfinMetadataEditAdapter, RemoteImagesOnAnotherHostLoadWithoutCredentials)
{
    TempDataRoot root;
    // A real encoded picture is needed because the thumbnails are decoded below and must not come
    // out null.
    QImage picture(8, 12, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    FakeHttpServer other;
    other.on("GET", QStringLiteral("/thumb/a.png"), ScriptedResponse::text(png).header("Content-Type", "image/png"));
    other.on("GET", QStringLiteral("/full/b.png"), ScriptedResponse::text(png).header("Content-Type", "image/png"));

    JellyfinAdapterFixture j;
    const QString thumb = other.url(QStringLiteral("/thumb/a.png")).toString();
    const QString full = other.url(QStringLiteral("/full/b.png")).toString();
    // One image has both addresses, one has just Url and one just ThumbnailUrl. The second uses
    // its Url for both purposes; the third is left out, as there is no full image to apply.
    Json images =
            Json::array({Json{{"Url", "https://remote.invalid/a.png"}, {"ThumbnailUrl", thumb.toStdString()}},
                         Json{{"Url", full.toStdString()}}, Json{{"ThumbnailUrl", "https://remote.invalid/c.png"}}});
    j.f.server.onJson("GET", QStringLiteral("/Items/i1/RemoteImages"),
                      QByteArray::fromStdString(Json{{"Images", images}}.dump()));
    j.f.server.onStatus("POST", QStringLiteral("/Items/i1/RemoteImages/Download"), 204);
    const auto draft = j.load(filmItem);
    const MetadataEditField poster = j.adapter->schemaFor(*draft).last().fields[0];

    const QList<MetadataArtworkOption> options = runTask(j.adapter->fetchArtwork(draft, poster));
    ASSERT_EQ(options,
              (QList<MetadataArtworkOption>{{thumb, QStringLiteral("https://remote.invalid/a.png"), false},
                                            {full, full, false}}));
    EXPECT_EQ(JellyfinClientFixture::query(j.f.server.requestsTo(QStringLiteral("/Items/i1/RemoteImages")).value(0)),
              QStringLiteral("type=Primary&startIndex=0&limit=60&includeAllLanguages=false"));

    // The picker's image element over the client's URL rules, and the client's own thumbnail URL.
    CacheManager cache(CacheManager::Config{
            .directory = root.paths().cacheDir() + QStringLiteral("/art"),
            .httpClientFactory = [](const StillWanted &) { return std::make_shared<QtHttpStreamClient>(); }});
    ArtworkCacheKeys keys;
    const ClientArtworkUrls urls(j.f.client);
    for (const MetadataArtworkOption &option : options) {
        const QString sized = media_image_helper::getOptimizedImageUrl(&urls, option.thumbUrl, 1.0, 120, 80,
                                                                       poster.artwork->imageType, {});
        const QString plain = j.f.client->thumbnailUrl(option.thumbUrl);
        for (const QString &url : {sized, plain}) {
            // Checked on the address first, then by really fetching it, because a token could also
            // be added as a header on the way.
            EXPECT_FALSE(url.contains(j.f.token())) << url.toStdString();
            EXPECT_FALSE(runTask(media_image_helper::serverArtwork(cache, keys, url)).isNull());
        }
    }
    // Without this the loop below would pass on an empty list, for example if the images had come
    // from somewhere else.
    ASSERT_FALSE(other.requests().isEmpty());
    for (const RecordedRequest &request : other.requests()) {
        EXPECT_FALSE(request.target.contains("api_key")) << request.target.toStdString();
        EXPECT_TRUE(request.header("X-Emby-Token").isNull());
        EXPECT_TRUE(request.header("Authorization").isNull());
        EXPECT_TRUE(request.header("X-Emby-Authorization").isNull());
    }

    // A blank address is refused without a request: the first recorded download below already
    // belongs to the option.
    EXPECT_FALSE(runTask(j.adapter->applyArtworkFromUrl(draft, poster, QStringLiteral("  "))));
    // The full address is what gets applied, not the thumbnail shown in the picker.
    EXPECT_TRUE(runTask(j.adapter->applyArtworkOption(draft, poster, options[0])));
    EXPECT_EQ(JellyfinClientFixture::query(
                      j.f.server.requestsTo(QStringLiteral("/Items/i1/RemoteImages/Download")).value(0)),
              QStringLiteral("type=Primary&imageUrl=https://remote.invalid/a.png"));

    EXPECT_TRUE(supportsMetadataEdit(j.f.client.get(), MediaKind::episode));
    // An album is refused even with a supported client, so both the client and the kind matter.
    EXPECT_FALSE(supportsMetadataEdit(j.f.client.get(), MediaKind::album));
}

} // namespace
