#pragma once

#include "tests/support/fake_http_server.h"

#include <QByteArray>
#include <QString>

namespace zorvan::test {

// A loopback Xtream Codes panel over FakeHttpServer for one account:
// - "/player_api.php?username=&password=" answers the account ("auth" 1 and
//   its status) for the right user and password, {"user_info":{"auth":0}}
//   for any other, as panels do; with "&action=get_live_categories" the
//   categories and with "&action=get_live_streams" the generated streams
//   (the same answer without a right login);
// - "/xmltv.php?username=&password=" serves a guide of every stream's guide
//   channel, gzip-encoded when the request accepts gzip (401 without a right
//   login); setGuideStatus(500) makes it fail instead;
// - "/get.php?username=&password=" serves the same streams as an M3U
//   playlist, as panels give it out: its header names xmltv.php with the
//   login, every entry plays "/live/<user>/<password>/<stream id>.ts" (401
//   without a right login); with stream headers set, the odd entries name
//   them in "#EXTVLCOPT:" lines and the even ones do not;
// - "/live/<user>/<password>/<stream id>.ts" serves the live stream set by
//   setLiveStream (as a file a player may read by ranges), 404 without one
//   or for an unknown stream, 401 for another login, and 403 for a request
//   without the stream headers when they are set.
// Streams are numbered from 1; stream i has the id 1000 + i, the name
// "Channel <i>", the guide id "ch<i>.fake" and the category i % categories + 1.
// Every request is recorded by the HTTP server (server().requests()).
class FakeXtreamServer
{
public:
    struct Options
    {
        QString username = QStringLiteral("u");
        QString password = QStringLiteral("p");
        QString status = QStringLiteral("Active"); // the account status answered
        int streams = 100;
        int categories = 10;
        // The guide: programmesPerStream half-hour programmes per channel
        // from this time on (milliseconds since the epoch, a whole minute).
        qint64 guideStartMs = 0;
        int programmesPerStream = 4;
        // When set, what every live stream request must send as
        // "User-Agent" and "Referer", as a provider that serves only its
        // own player.
        QByteArray streamUserAgent;
        QByteArray streamReferrer;
        // When above 0, get.php trickles: its first 4 KiB (the playlist, then
        // filler) at once, as an address check reads them, then this many
        // bytes a second of a body that never ends in a test's time.
        qint64 playlistBytesPerSecond = 0;
    };

    FakeXtreamServer();
    explicit FakeXtreamServer(Options options);

    FakeHttpServer &server() { return m_server; }
    const Options &options() const { return m_options; }
    // "http://127.0.0.1:<port>", without a trailing slash.
    QString baseUrl() const;

    // The stream count of the next answers (the guide follows it).
    void setStreams(int streams);
    // The status xmltv.php answers with; 200 serves the guide.
    void setGuideStatus(int status) { m_guideStatus = status; }
    // What every stream plays (an MPEG-TS file's bytes).
    void setLiveStream(QByteArray body) { m_liveStream = std::move(body); }

    // The bodies as served (the guide before its gzip encoding).
    QByteArray accountJson() const;
    QByteArray categoriesJson() const;
    QByteArray streamsJson() const;
    QByteArray guideXml() const;
    QByteArray playlistM3u() const;
    // Programmes in guideXml().
    int guideProgrammes() const { return m_options.streams * m_options.programmesPerStream; }

private:
    bool loggedIn(const RecordedRequest &request) const;
    ScriptedResponse playerApi(const RecordedRequest &request) const;
    ScriptedResponse guide(const RecordedRequest &request) const;
    ScriptedResponse playlist(const RecordedRequest &request) const;
    ScriptedResponse live(const RecordedRequest &request) const;

    Options m_options;
    FakeHttpServer m_server;
    int m_guideStatus = 200;
    QByteArray m_liveStream;
};

} // namespace zorvan::test
