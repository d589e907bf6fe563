/*
 * Serves a made-up Xtream panel: account and channel lists as JSON, an XMLTV guide, an M3U
 * playlist and the live streams the playlist points to. The documents are generated anew for each
 * request from the same options, so they describe the same channels. Channel i is stream id 1000 +
 * i and guide id "ch<i>.fake" throughout, which is how a client joins them. The login comes as
 * query items, except for live streams, which carry it in the path.
 */
#include "tests/support/fake_xtream_server.h"

#include "tests/support/gzip_bytes.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <utility>

namespace zorvan::test {

namespace {

constexpr qint64 kHalfHourMs = 30 * 60 * 1000;

QByteArray dumped(const nlohmann::json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// The time is formatted in UTC because the offset is fixed text: 0 ms gives "19700101000000
// +0000".
QByteArray xmltvTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8()
            + " +0000";
}

QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

FakeXtreamServer::FakeXtreamServer() : FakeXtreamServer(Options{}) {}

// Live paths hold the login and the stream id, so they cannot be fixed routes; live() takes
// whatever the three routes leave and sorts out the 404s itself.
FakeXtreamServer::FakeXtreamServer(Options options) : m_options(std::move(options))
{
    m_server.on("GET", QStringLiteral("/player_api.php"),
                [this](const RecordedRequest &request) { return playerApi(request); });
    m_server.on("GET", QStringLiteral("/xmltv.php"), [this](const RecordedRequest &request) { return guide(request); });
    m_server.on("GET", QStringLiteral("/get.php"),
                [this](const RecordedRequest &request) { return playlist(request); });
    m_server.otherwise([this](const RecordedRequest &request) { return live(request); });
}

QString FakeXtreamServer::baseUrl() const
{
    return m_server.baseUrl().toString();
}

// Later requests see the new count in the lists, the guide and the playlist, and live() moves its
// range of accepted ids with it.
void FakeXtreamServer::setStreams(int streams)
{
    m_options.streams = streams;
}

// The options hold plain text, so the items are decoded before comparing: "a%20b" in the query
// matches the username "a b".
bool FakeXtreamServer::loggedIn(const RecordedRequest &request) const
{
    return request.query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded) == m_options.username
            && request.query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) == m_options.password;
}

ScriptedResponse FakeXtreamServer::playerApi(const RecordedRequest &request) const
{
    // A refused login is told inside the JSON, through auth 0, where guide() and playlist() answer
    // 401.
    if (!loggedIn(request))
        return ScriptedResponse::json(R"({"user_info":{"auth":0}})");
    const QString action = request.query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
    if (action.isEmpty())
        return ScriptedResponse::json(accountJson());
    if (action == QLatin1String("get_live_categories"))
        return ScriptedResponse::json(categoriesJson());
    if (action == QLatin1String("get_live_streams"))
        return ScriptedResponse::json(streamsJson());
    return ScriptedResponse::json("[]"); // an action this panel has nothing for
}

ScriptedResponse FakeXtreamServer::guide(const RecordedRequest &request) const
{
    // Tested before the login, so a status set by a test reaches clients with a wrong login too.
    if (m_guideStatus != 200)
        return ScriptedResponse::withStatus(m_guideStatus);
    if (!loggedIn(request))
        return ScriptedResponse::withStatus(401);
    ScriptedResponse response;
    response.header("Content-Type", "application/xml");
    // The compressed body and its Content-Encoding header go together; a client that did not offer
    // gzip gets the plain XML.
    if (request.header("accept-encoding").contains("gzip")) {
        response.body = gzipBytes(guideXml());
        response.header("Content-Encoding", "gzip");
    } else {
        response.body = guideXml();
    }
    return response;
}

ScriptedResponse FakeXtreamServer::playlist(const RecordedRequest &request) const
{
    if (!loggedIn(request))
        return ScriptedResponse::withStatus(401);
    // A slow download that does not end in practice: at 1,000 bytes per second, 1,000,000,000
    // bytes take about eleven days. The prefix holds the complete channel list and then an #EXTINF
    // line with no URL after it, so a reader gets real entries first and is then left inside an
    // unfinished one.
    if (m_options.playlistBytesPerSecond > 0) {
        StreamedBody trickle;
        trickle.prefix = playlistM3u() + "#EXTINF:-1,";
        trickle.size = 1'000'000'000;
        trickle.pacedFrom = 4096;
        trickle.bytesPerSecond = m_options.playlistBytesPerSecond;
        return ScriptedResponse::streamed(request, trickle).header("Content-Type", "audio/x-mpegurl");
    }
    ScriptedResponse response;
    response.header("Content-Type", "audio/x-mpegurl");
    response.body = playlistM3u();
    return response;
}

QByteArray FakeXtreamServer::accountJson() const
{
    // nlohmann makes an object of a list whose items are all pairs starting with a string. The two
    // output formats are bare strings, so they stay an array.
    const nlohmann::json answer = {
            {"user_info",
             {{"username", m_options.username.toStdString()},
              {"auth", 1},
              {"status", m_options.status.toStdString()},
              {"exp_date", "1924992000"},
              {"is_trial", "0"},
              {"active_cons", "0"},
              {"max_connections", "1"},
              {"allowed_output_formats", {"m3u8", "ts"}}}},
            {"server_info", {{"url", "127.0.0.1"}, {"port", std::to_string(m_server.port())}, {"timezone", "UTC"}}}};
    return dumped(answer);
}

QByteArray FakeXtreamServer::categoriesJson() const
{
    // Starting from array() makes zero categories come out as "[]"; a default json value would be
    // "null".
    nlohmann::json list = nlohmann::json::array();
    for (int c = 1; c <= m_options.categories; ++c)
        list.push_back({{"category_id", std::to_string(c)},
                        {"category_name", "Category " + std::to_string(c)},
                        {"parent_id", 0}});
    return dumped(list);
}

QByteArray FakeXtreamServer::streamsJson() const
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 1; i <= m_options.streams; ++i) {
        const std::string n = std::to_string(i);
        // Categories are dealt in turn: with 3 of them, channels 1, 2, 3 and 4 get 2, 3, 1 and 2.
        // With none, each channel gets 1, which also avoids a remainder by zero. playlistM3u()
        // uses the same formula and must keep to it, or the two lists would group channels
        // differently.
        list.push_back({{"num", i},
                        {"name", "Channel " + n},
                        {"stream_type", "live"},
                        {"stream_id", 1000 + i},
                        {"stream_icon", "http://127.0.0.1/logos/" + n + ".png"},
                        {"epg_channel_id", "ch" + n + ".fake"},
                        {"added", "1700000000"},
                        {"category_id", std::to_string(m_options.categories > 0 ? i % m_options.categories + 1 : 1)},
                        {"tv_archive", 0}});
    }
    return dumped(list);
}

QByteArray FakeXtreamServer::guideXml() const
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"fake-xtream\">\n";
    for (int i = 1; i <= m_options.streams; ++i) {
        xml += "<channel id=\"ch" + QByteArray::number(i) + ".fake\"><display-name>"
                + xmlEscaped(QStringLiteral("Channel %1").arg(i)) + "</display-name></channel>\n";
    }
    // Programmes follow each other without gaps, as each stop is the next start: the third one (p
    // = 2) runs from 60 to 90 minutes after guideStartMs. The times start over for each channel.
    for (int i = 1; i <= m_options.streams; ++i) {
        for (int p = 0; p < m_options.programmesPerStream; ++p) {
            const qint64 start = m_options.guideStartMs + p * kHalfHourMs;
            xml += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start + kHalfHourMs)
                    + "\" channel=\"ch" + QByteArray::number(i) + ".fake\"><title>"
                    + xmlEscaped(QStringLiteral("Show %1 & part %2").arg(i).arg(p + 1)) + "</title></programme>\n";
        }
    }
    return xml + "</tv>\n";
}

QByteArray FakeXtreamServer::playlistM3u() const
{
    QUrlQuery login;
    login.addQueryItem(QStringLiteral("username"), m_options.username);
    login.addQueryItem(QStringLiteral("password"), m_options.password);
    const QByteArray base = baseUrl().toUtf8();
    // Percent-encoded for use as path segments, so that a slash or a space in the login cannot
    // break up the stream URL.
    const QByteArray user = QUrl::toPercentEncoding(m_options.username);
    const QByteArray password = QUrl::toPercentEncoding(m_options.password);
    QByteArray m3u = "#EXTM3U url-tvg=\"" + base + "/xmltv.php?" + login.toString(QUrl::FullyEncoded).toUtf8() + "\"\n";
    for (int i = 1; i <= m_options.streams; ++i) {
        const QByteArray n = QByteArray::number(i);
        const int category = m_options.categories > 0 ? i % m_options.categories + 1 : 1;
        m3u += "#EXTINF:-1 tvg-id=\"ch" + n + ".fake\" tvg-name=\"Channel " + n
                + "\" tvg-logo=\"http://127.0.0.1/logos/" + n + ".png\" group-title=\"Category "
                + QByteArray::number(category) + "\",Channel " + n + "\n";
        // Odd channels alone carry these lines, so one playlist has entries with and without their
        // own headers.
        if (!m_options.streamUserAgent.isEmpty() && i % 2 == 1)
            m3u += "#EXTVLCOPT:http-user-agent=" + m_options.streamUserAgent
                    + "\n#EXTVLCOPT:http-referrer=" + m_options.streamReferrer + "\n";
        m3u += base + "/live/" + user + '/' + password + '/' + QByteArray::number(1000 + i) + ".ts\n";
    }
    return m3u;
}

ScriptedResponse FakeXtreamServer::live(const RecordedRequest &request) const
{
    const QStringList parts = request.path.split(QLatin1Char('/'));
    // "", "live", user, password, "<id>.ts"
    if (request.method != "GET" || parts.size() != 5 || parts[1] != QLatin1String("live")
        || !parts[4].endsWith(QLatin1String(".ts")))
        return ScriptedResponse::withStatus(404);
    if (parts[2] != m_options.username || parts[3] != m_options.password)
        return ScriptedResponse::withStatus(401);
    bool number = false;
    // Dropping ".ts" leaves the id. With 3 streams, 1001 to 1003 pass, while 1000, 1004 and text
    // that is no number get 404, as does any id until there is a live stream to send.
    const qint64 id = parts[4].chopped(3).toLongLong(&number);
    if (!number || id <= 1000 || id > 1000 + m_options.streams || m_liveStream.isEmpty())
        return ScriptedResponse::withStatus(404);
    // Tested last, so a 403 means that the login and the id were right. An empty streamUserAgent
    // turns off the referrer test as well.
    if (!m_options.streamUserAgent.isEmpty()
        && (request.header("User-Agent") != m_options.streamUserAgent
            || request.header("Referer") != m_options.streamReferrer))
        return ScriptedResponse::withStatus(403);
    return ScriptedResponse::ranged(request, m_liveStream, "video/mp2t");
}

} // namespace zorvan::test
