/*
 * Checks a fake Xtream panel over real HTTP requests: its JSON player API, its XMLTV guide and its
 * M3U playlist. The fixture sets up one account with 1200 streams, and the expected counts, ids
 * and addresses follow from those options. Requests go through get(), which spins the event loop
 * until the reply is finished. A wrong login is answered differently by address: the player API
 * sends 200 with auth 0, the guide and the playlist send 401.
 */
#include "tests/support/event_loop.h"
#include "tests/support/fake_xtream_server.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

using namespace zorvan::test;

namespace {

class FakeXtreamServerTest : public ::testing::Test
{
protected:
    // The space and the "&" in the login make the tests fail if either side skips
    // percent-encoding. The guide start is 2024-03-01 12:00 UTC, the first start time expected in
    // the guide below.
    FakeXtreamServer panel{FakeXtreamServer::Options{.username = QStringLiteral("u s"),
                                                     .password = QStringLiteral("p&w"),
                                                     .streams = 1200,
                                                     .categories = 7,
                                                     .guideStartMs = 1709294400000,
                                                     .programmesPerStream = 3}};
    QNetworkAccessManager nam;

    void SetUp() override { nam.setProxy(QNetworkProxy::NoProxy); }

    // With no acceptEncoding the header is left to Qt, which then asks for gzip and decodes the
    // body itself. Setting it by hand turns that off, and readAll() gives the bytes as sent.
    std::unique_ptr<QNetworkReply> get(const QString &pathAndQuery, const QByteArray &acceptEncoding = {})
    {
        QNetworkRequest request(panel.server().url(pathAndQuery));
        if (!acceptEncoding.isEmpty())
            request.setRawHeader("Accept-Encoding", acceptEncoding);
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }));
        return reply;
    }

    // Gives 0 when no HTTP answer came, since the attribute is then invalid.
    static int status(const QNetworkReply &reply)
    {
        return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
};

// The login as an Xtream client writes it: %20 for the space, %26 for "&".
const QString kLogin = QStringLiteral("username=u%20s&password=p%26w");

TEST_F(FakeXtreamServerTest, AnswersThePlayerApiForItsAccountOnly)
{
    struct Case
    {
        const char *what;
        QString query;
        std::function<void(const nlohmann::json &)> check;
    };
    const QList<Case> cases = {
            {"account", kLogin,
             [](const nlohmann::json &answer) {
                 EXPECT_EQ(answer["user_info"]["auth"], 1);
                 EXPECT_EQ(answer["user_info"]["status"], "Active");
             }},
            {"wrong password", QStringLiteral("username=u%20s&password=p"),
             [](const nlohmann::json &answer) { EXPECT_EQ(answer["user_info"]["auth"], 0); }},
            {"categories", kLogin + QStringLiteral("&action=get_live_categories"),
             [](const nlohmann::json &answer) {
                 // ASSERT leaves only this lambda, but that is enough to keep the index below in
                 // range.
                 ASSERT_EQ(answer.size(), 7u);
                 EXPECT_EQ(answer[6]["category_id"], "7");
             }},
            {"streams", kLogin + QStringLiteral("&action=get_live_streams"),
             [](const nlohmann::json &answer) {
                 ASSERT_EQ(answer.size(), 1200u);
                 EXPECT_EQ(answer[0]["stream_id"], 1001);
                 EXPECT_EQ(answer[0]["epg_channel_id"], "ch1.fake");
                 EXPECT_EQ(answer[1199]["name"], "Channel 1200");
                 EXPECT_EQ(answer[1199]["category_id"], "4"); // 1200 % 7 + 1
             }},
            {"streams without a login", QStringLiteral("username=u&password=p&action=get_live_streams"),
             [](const nlohmann::json &answer) { EXPECT_EQ(answer["user_info"]["auth"], 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = get(QStringLiteral("/player_api.php?") + c.query);
        ASSERT_EQ(status(*reply), 200);
        // parse() throws on a body that is not JSON, which gtest reports as a failure of the test.
        c.check(nlohmann::json::parse(reply->readAll().toStdString()));
    }
}

TEST_F(FakeXtreamServerTest, ServesTheGuideGzipEncodedWhenAccepted)
{
    const QByteArray guide = panel.guideXml();
    EXPECT_EQ(guide.count("<programme "), panel.guideProgrammes());
    // 1200 streams with 3 programmes each.
    EXPECT_EQ(panel.guideProgrammes(), 3600);
    EXPECT_TRUE(guide.contains("start=\"20240301120000 +0000\" stop=\"20240301123000 +0000\" channel=\"ch1.fake\""));
    EXPECT_TRUE(guide.contains("<title>Show 1 &amp; part 1</title>"));

    // Asked for gzip itself, a client gets the encoded bytes as sent.
    const auto encoded = get(QStringLiteral("/xmltv.php?") + kLogin, "gzip");
    ASSERT_EQ(status(*encoded), 200);
    EXPECT_EQ(encoded->rawHeader("Content-Encoding"), "gzip");
    const QByteArray body = encoded->readAll();
    ASSERT_GE(body.size(), 2);
    // The two bytes that open every gzip stream.
    EXPECT_EQ(body.left(2), QByteArray("\x1F\x8B"));
    EXPECT_LT(body.size(), guide.size() / 5);

    // Qt's own gzip handling decodes it again.
    const auto decoded = get(QStringLiteral("/xmltv.php?") + kLogin);
    EXPECT_EQ(decoded->readAll(), guide);

    const auto plain = get(QStringLiteral("/xmltv.php?") + kLogin, "identity");
    EXPECT_TRUE(plain->rawHeader("Content-Encoding").isEmpty());
    EXPECT_EQ(plain->readAll(), guide);
}

TEST_F(FakeXtreamServerTest, FailsTheGuideWithoutALoginOrWhenSwitched)
{
    EXPECT_EQ(status(*get(QStringLiteral("/xmltv.php?username=u%20s&password=x"))), 401);
    panel.setGuideStatus(500);
    EXPECT_EQ(status(*get(QStringLiteral("/xmltv.php?") + kLogin)), 500);
    // Undoes the 500 so that the smaller guide can be served: 2 streams with 3 programmes give the
    // 6 counted below.
    panel.setGuideStatus(200);
    panel.setStreams(2);
    const auto reply = get(QStringLiteral("/xmltv.php?") + kLogin);
    EXPECT_EQ(status(*reply), 200);
    EXPECT_EQ(reply->readAll().count("<programme "), 6);
}

TEST_F(FakeXtreamServerTest, ServesItsStreamsAsAnM3uPlaylistWithTheLoginInItsAddresses)
{
    EXPECT_EQ(status(*get(QStringLiteral("/get.php?username=u%20s&password=x&type=m3u_plus"))), 401);

    const auto reply = get(QStringLiteral("/get.php?") + kLogin + QStringLiteral("&type=m3u_plus"));
    ASSERT_EQ(status(*reply), 200);
    const QList<QByteArray> lines = reply->readAll().split('\n');
    const QByteArray base = panel.baseUrl().toUtf8();
    // 2402 in all; split() gives an empty last element after the final line break.
    ASSERT_EQ(lines.size(), 1 + 2 * 1200 + 1); // the header, two lines per stream, the last line break
    EXPECT_EQ(lines[0], "#EXTM3U url-tvg=\"" + base + "/xmltv.php?" + kLogin.toUtf8() + "\"");
    // Stream 1 falls into category 1 % 7 + 1 = 2.
    EXPECT_EQ(lines[1],
              "#EXTINF:-1 tvg-id=\"ch1.fake\" tvg-name=\"Channel 1\" "
              "tvg-logo=\"http://127.0.0.1/logos/1.png\" group-title=\"Category 2\",Channel 1");
    // Stream n has its address in lines[2 * n] and the id 1000 + n, so stream 1 is 1001 here and
    // stream 1200 is 2200 in lines[2400]. The login is percent-encoded inside the path as well.
    EXPECT_EQ(lines[2], base + "/live/u%20s/p%26w/1001.ts");
    EXPECT_EQ(lines[2 * 1200], base + "/live/u%20s/p%26w/2200.ts");
}

} // namespace
