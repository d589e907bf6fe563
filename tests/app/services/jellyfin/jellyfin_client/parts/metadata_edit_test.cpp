/*
 * Sends the metadata editor's calls to a loopback server and checks the exact requests and how
 * replies turn into results. All replies are scripted up front, then reading, updating, searching
 * for images, downloading and uploading run in turn on one client.
 */
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

TEST(JellyfinMetadataEdit, Requests)
{
    JellyfinClientFixture f;
    // Jellyfin reads one item as the user sees it at "/Items/<id>", the user in the query.
    f.server.onJson("GET", QStringLiteral("/Items/i1"), R"({"Id": "i1", "Name": "N"})");
    f.server.onStatus("GET", QStringLiteral("/Items/gone"), 404);
    f.server.onStatus("POST", QStringLiteral("/Items/i1"), 204);
    f.server.onStatus("POST", QStringLiteral("/Items/bad"), 400);
    f.server.onJson("GET", QStringLiteral("/Items/i1/RemoteImages"), R"({"Images": [], "TotalRecordCount": 0})");
    f.server.onStatus("POST", QStringLiteral("/Items/i1/RemoteImages/Download"), 204);
    f.server.onStatus("POST", QStringLiteral("/Items/i1/Images/Primary"), 204);

    EXPECT_EQ(runTask(f.client->metadataEditor().fetchEditableMetadataItem(QStringLiteral("i1"))),
              parseJson(QStringLiteral(R"({"Id": "i1", "Name": "N"})")));
    // An item the server does not know is an empty result, whereas a refused update, further down,
    // throws.
    EXPECT_EQ(runTask(f.client->metadataEditor().fetchEditableMetadataItem(QStringLiteral("gone"))), std::nullopt);
    // The method is part of the lookup because reading and updating use the same path.
    EXPECT_EQ(f.server.requestsTo("GET", QStringLiteral("/Items/i1")).value(0).query.queryItemValue("userId"),
              QStringLiteral("user-1"));

    Json record = parseJson(QStringLiteral(R"({"Name": "New", "Genres": ["a"]})"));
    EXPECT_TRUE(runTask(f.client->metadataEditor().updateMetadataItem(QStringLiteral("i1"), record)));
    // The body is compared byte for byte. Name stays before Genres, so the record keeps the order
    // of its keys; sorting them would fail here.
    EXPECT_EQ(f.server.requestsTo("POST", QStringLiteral("/Items/i1")).value(0).body,
              QByteArray(R"({"Name":"New","Genres":["a"]})"));
    EXPECT_THROW(runTask(f.client->metadataEditor().updateMetadataItem(QStringLiteral("bad"), record)),
                 MediaServerHttpException);

    EXPECT_EQ(runTask(f.client->metadataEditor().getRemoteImages(QStringLiteral("i1"), QStringLiteral("Backdrop"))),
              parseJson(QStringLiteral(R"({"Images": [], "TotalRecordCount": 0})")));
    // The call gives only the item and the image type; the editor adds the paging and language
    // values.
    EXPECT_EQ(JellyfinClientFixture::query(f.server.requestsTo(QStringLiteral("/Items/i1/RemoteImages")).value(0)),
              QStringLiteral("type=Backdrop&startIndex=0&limit=60&includeAllLanguages=false"));

    EXPECT_TRUE(runTask(f.client->metadataEditor().downloadRemoteImage(QStringLiteral("i1"), QStringLiteral("Primary"),
                                                                       QStringLiteral("https://img.example/a b.jpg"))));
    // The helper decodes the query, so the space in the address appears as it was passed in.
    EXPECT_EQ(JellyfinClientFixture::query(
                      f.server.requestsTo(QStringLiteral("/Items/i1/RemoteImages/Download")).value(0)),
              QStringLiteral("type=Primary&imageUrl=https://img.example/a b.jpg"));

    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    EXPECT_TRUE(runTask(f.client->metadataEditor().uploadItemImage(
            QStringLiteral("i1"), png, QStringLiteral("image/png"), QStringLiteral("Primary"))));
    const RecordedRequest upload = f.server.requestsTo(QStringLiteral("/Items/i1/Images/Primary")).value(0);
    EXPECT_EQ(upload.header("Content-Type"), QByteArray("image/png"));
    // The body is the base64 text of the image, although Content-Type names the image itself:
    // these 8 bytes go out as 12 characters.
    EXPECT_EQ(upload.body, png.toBase64());
}

} // namespace
