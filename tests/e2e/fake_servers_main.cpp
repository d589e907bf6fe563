// zorvan_fake_servers: a Jellyfin or Emby server, or a Plex account and Plex
// Media Server, on 127.0.0.1 for the end-to-end suite, built on the loopback
// fakes of the unit tests.
//
//   zorvan_fake_servers --library LIBRARY.json --media DIR [--dialect jellyfin|emby] [--log FILE]
//                       [--port PORT] [--second-address] [--control FILE] [--tmdb CA.pem] [--xtream]
//                       [--trackers CA.pem] [--seerr CA.pem]
//   zorvan_fake_servers --library LIBRARY.json --media DIR --dialect plex --ca CA.pem [--log FILE]
//
// LIBRARY.json names the server, the one user and the libraries (see
// tests/e2e/library.json); each playable item names a file in DIR, whose
// length and streams are read with ffprobe at start. The server signs the user
// in, lists the libraries, their items, a show's seasons and episodes, answers
// searches and playback information, streams the files with byte ranges and
// keeps each item's resume point and played state from the playback reports.
// An item whose record lists "BackdropImageTags" has its backdrops served as
// plain pictures, one colour per position (blue, orange, green), and one whose
// "ImageTags" name a "Primary" has its poster served as a JPEG of one teal
// colour (300x450).
// A library may hold music albums ("Type": "MusicAlbum", their tracks listed
// with or without files) and artists ("Type": "MusicArtist", their albums
// listed under them), and an item with "heldDownload" streams a made-up body that
// stalls part-way with its connection open (fake_media_library.h).
// With --port PORT it listens there rather than on any free port (the
// walks that start signed in, each in a network namespace of its own, find
// it where the sign-in left it). With --second-address the same server also
// answers on a second port. With --control, each line appended to FILE is a command: "revoke" rejects the
// token given so far with 401 (a sign-in then gets a new one), "close-port
// PORT" stops answering on that port, "lie-lists N" makes every list of items
// it answers hold N made-up items more, whatever the request's limit (a lying
// server). The Plex dialect serves the same
// library through the Plex APIs (tests/e2e/fake_plex_servers.h); its account
// is HTTPS with a test CA whose certificate it writes to CA.pem. With --tmdb,
// a Jellyfin or Emby server comes with a TMDB API and image host over the
// library's TMDB ids (tests/e2e/fake_tmdb_server.h), HTTPS with a test CA
// whose certificate it writes to CA.pem. With --xtream, it comes with an
// Xtream Codes panel (tests/support/fake_xtream_server.h; user "u", password
// "p") of 12 channels in 3 categories, a guide of half-hour programmes from an
// hour before the start on, and every channel playing DIR/e2e_live_60s.ts;
// --xtream-categories N gives it N categories of two channels each instead,
// --xtream-streams N that many channels over them and --xtream-programmes N
// that many programmes a channel (at most 12);
// --xtream-stream-headers makes its streams answer 403 to a request without
// the User-Agent and Referer its M3U playlist names for the odd channels;
// --xtream-trickle makes it send its M3U playlist 20 bytes a second.
// With --trackers, it comes with the tracker sign-ins: the Trakt, Simkl and
// MDBList device-code APIs (tests/support/fake_tracker_auth_server.h) and the
// sign-in relay (tests/support/fake_signin_relay.h), both HTTPS with the test
// CA whose certificate it writes to CA.pem; every sign-in is granted on its
// third poll, and Trakt's code comes 3 s after it was asked for; with
// --mal-revoked, MyAnimeList answers 401 to every call of its API and to
// every token refresh, as once its user revoked the app there. With
// --seerr, it comes with a Seerr server (API version 1,
// tests/support/fake_seerr_api.h) over HTTPS with the test CA whose
// certificate it writes to CA.pem: a set-up instance offering local sign-in
// only, whose one user signs in with the e-mail and password it announces.
//
// Every line written to the log (stdout without --log) is one JSON object:
//   {"event":"listening","url":"http://127.0.0.1:PORT"}       once, first
//                         (Plex: also "account":"https://127.0.0.1:PORT","ca":..)
//   {"event":"pin-check","check":n,"claimed":..}                Plex: a sign-in PIN checked
//   {"event":"listening-second","url":..}                       with --second-address
//   {"event":"listening-tmdb","url":..,"key":..,"ca":..}        with --tmdb
//   {"event":"listening-xtream","url":..,"username":..,"password":..}  with --xtream
//   {"event":"listening-trackers","url":..,"relay":..,"ca":..}  with --trackers
//   {"event":"listening-seerr","url":..,"ca":..,"email":..,"password":..,"name":..}  with --seerr
//   {"event":"revoked"} / {"event":"closed","port":..}          after a command
//   {"event":"request","method":..,"path":..,"query":{..},"range":..,"userAgent":..,"referer":..,"body":..}
//   {"event":"unhandled","method":..,"path":..}                 answered 404
//   {"event":"played","id":..}                                  marked played
// A request body is logged when it is JSON (playback reports, sign-in).

#include "tests/e2e/fake_media_library.h"
#include "tests/e2e/fake_plex_servers.h"
#include "tests/e2e/fake_tmdb_server.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/fake_seerr_api.h"
#include "tests/support/fake_signin_relay.h"
#include "tests/support/fake_tracker_auth_server.h"
#include "tests/support/fake_xtream_server.h"

#include "app/utils/json.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

using namespace zorvan;
using namespace zorvan::e2e;
using namespace zorvan::test;

namespace {

// A PNG picture of one colour.
ScriptedResponse plainPicture(QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return ScriptedResponse::text(png).header("Content-Type", "image/png");
}

class MediaLibraryServer : public MediaLibrary
{
public:
    MediaLibraryServer(FakeJellyfinServer::Options options, Json library, QString mediaDir, LineLog &log)
        : MediaLibrary(std::move(library), std::move(mediaDir), options.serverId, log),
          m_options(std::move(options)),
          m_password(text(m_library.value("server", Json::object()), "password")),
          m_token(m_options.accessToken)
    {}

    bool start(QString *error, bool secondAddress);
    // Follows the commands appended to `path`.
    void followControl(const QString &path);
    // The server on its first address (plain http), for pictures other
    // fakes' answers point at.
    FakeJellyfinServer &primary() { return *m_server; }

private:
    Json withUserData(const Item &item) const;
    Json withMediaSources(const Item &item) const;
    Json mediaSource(const Item &item) const;
    Json page(const QList<const Item *> &items, const RecordedRequest &request) const;
    bool matchesTypes(const Item &item, const QString &types) const;
    // The item lists one of `genres`.
    bool hasGenre(const Item &item, const QStringList &genres) const;

    ScriptedResponse dispatch(const RecordedRequest &request);
    ScriptedResponse authenticate(const RecordedRequest &request);
    ScriptedResponse listItems(const RecordedRequest &request);
    ScriptedResponse nextUp(const RecordedRequest &request);
    ScriptedResponse playlistRequest(Item &playlist, const QStringList &parts, const RecordedRequest &request);
    ScriptedResponse playbackInfo(Item &item);
    // The item's backdrop at `index` when its record lists one there.
    std::optional<ScriptedResponse> backdropPicture(const Item &item, const QString &index) const;
    std::optional<ScriptedResponse> posterPicture(const Item &item) const;
    ScriptedResponse report(const QString &kind, const RecordedRequest &request);
    // Listens on `port` (0: any free one).
    std::unique_ptr<FakeJellyfinServer> listen(quint16 port, QString *error);
    bool carriesRevokedToken(const RecordedRequest &request) const;
    void runCommand(const QString &command);

    FakeJellyfinServer::Options m_options;
    QString m_password;
    std::unique_ptr<FakeJellyfinServer> m_server;
    std::unique_ptr<FakeJellyfinServer> m_second;
    QString m_token;
    QSet<QString> m_revoked;
    // "lie-lists N": every list of items is answered with N made-up items
    // more than it holds, whatever its request's limit. The made-up items are
    // written once, each with a comma before it, and spliced into each list
    // answered (building and writing them for every answer took longer than
    // the program waits for a row).
    QByteArray m_lies;
    ScriptedResponse listAnswer(Json body) const;
    QFile m_control;
    QByteArray m_pendingCommand;
    QTimer m_controlPoll;
};

std::unique_ptr<FakeJellyfinServer> MediaLibraryServer::listen(quint16 port, QString *error)
{
    std::unique_ptr<FakeJellyfinServer> server;
    try {
        FakeJellyfinServer::Options options = m_options;
        options.port = port;
        server = std::make_unique<FakeJellyfinServer>(options);
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return nullptr;
    }
    const QByteArray user = FakeJellyfinServer::userRecord(m_options.userId, m_options.userName, true);
    server->server().on("GET", server->currentUserPath(), [this, user](const RecordedRequest &request) {
        if (carriesRevokedToken(request))
            return ScriptedResponse::text("Unauthorized", 401);
        return ScriptedResponse::json(user);
    });
    QObject::connect(&server->server(), &FakeHttpServer::requestReceived, &server->server(),
                     [this](const RecordedRequest &request) { m_log.request(request); });
    server->server().otherwise([this](const RecordedRequest &request) { return dispatch(request); });
    return server;
}

bool MediaLibraryServer::start(QString *error, bool secondAddress)
{
    m_server = listen(m_options.port, error);
    if (!m_server)
        return false;
    m_log.write(Json{{"event", "listening"},
                     {"url", m_server->baseUrl().toStdString()},
                     {"dialect", m_server->isEmby() ? "emby" : "jellyfin"}});
    if (secondAddress) {
        m_second = listen(0, error);
        if (!m_second)
            return false;
        m_log.write(Json{{"event", "listening-second"}, {"url", m_second->baseUrl().toStdString()}});
    }
    return true;
}

bool MediaLibraryServer::carriesRevokedToken(const RecordedRequest &request) const
{
    if (m_revoked.isEmpty())
        return false;
    const QString authorization = QString::fromUtf8(request.header("Authorization"));
    const QString embyToken = QString::fromUtf8(request.header("X-Emby-Token"));
    const QString browserToken = QString::fromUtf8(request.header("X-MediaBrowser-Token"));
    const QString queryToken = param(request, QStringLiteral("api_key"));
    for (const QString &token : m_revoked) {
        if (authorization.contains(QStringLiteral("Token=\"") + token + QLatin1Char('"')) || embyToken == token
            || browserToken == token || queryToken == token)
            return true;
    }
    return false;
}

void MediaLibraryServer::followControl(const QString &path)
{
    m_control.setFileName(path);
    m_controlPoll.setInterval(100);
    QObject::connect(&m_controlPoll, &QTimer::timeout, [this] {
        if (!m_control.isOpen() && !m_control.open(QIODevice::ReadOnly))
            return;
        m_pendingCommand += m_control.readAll();
        qsizetype end;
        while ((end = m_pendingCommand.indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(m_pendingCommand.left(end)).trimmed();
            m_pendingCommand.remove(0, end + 1);
            if (!command.isEmpty())
                runCommand(command);
        }
    });
    m_controlPoll.start();
}

void MediaLibraryServer::runCommand(const QString &command)
{
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) == QLatin1String("revoke")) {
        m_revoked.insert(m_token);
        m_token = m_options.accessToken + QLatin1Char('-') + QString::number(m_revoked.size() + 1);
        m_log.write(Json{{"event", "revoked"}});
    } else if (words.value(0) == QLatin1String("lie-lists")) {
        const int lies = std::max(0, words.value(1).toInt());
        m_lies.clear();
        for (int i = 0; i < lies; ++i)
            m_lies += QByteArray(",{\"Id\":\"lie-") + QByteArray::number(i) + "\",\"Type\":\"Movie\",\"Name\":\"Lie "
                    + QByteArray::number(i) + "\"}";
        m_log.write(Json{{"event", "lying"}, {"items", lies}});
    } else if (words.value(0) == QLatin1String("close-port")) {
        const quint16 port = words.value(1).toUShort();
        for (std::unique_ptr<FakeJellyfinServer> *server : {&m_server, &m_second}) {
            if (*server && (*server)->server().port() == port)
                server->reset();
        }
        m_log.write(Json{{"event", "closed"}, {"port", port}});
    } else {
        m_log.write(Json{{"event", "unknown-command"}, {"command", command.toStdString()}});
    }
}

Json MediaLibraryServer::withUserData(const Item &item) const
{
    Json record = item.record;
    const qint64 runtime = record.value("RunTimeTicks", qint64(0));
    Json userData{{"PlaybackPositionTicks", item.positionTicks},
                  {"PlayCount", item.playCount},
                  {"IsFavorite", false},
                  {"Played", item.played},
                  {"Key", record["Id"]}};
    if (item.positionTicks > 0 && runtime > 0)
        userData["PlayedPercentage"] = 100.0 * double(item.positionTicks) / double(runtime);
    if (!item.lastPlayedDate.isEmpty())
        userData["LastPlayedDate"] = item.lastPlayedDate.toStdString();
    record["UserData"] = std::move(userData);
    if (record.value("IsFolder", false)) {
        int count = 0;
        for (const Item *child : children(text(record, "Id")))
            count += child ? 1 : 0;
        record["ChildCount"] = count;
    }
    return record;
}

std::optional<ScriptedResponse> MediaLibraryServer::backdropPicture(const Item &item, const QString &index) const
{
    // One plain colour per position, so a walk can tell the backdrops apart.
    static const QColor kColours[] = {QColor(40, 90, 160), QColor(170, 70, 40), QColor(60, 140, 70)};
    bool ok = false;
    const int at = index.toInt(&ok);
    const Json tags = item.record.value("BackdropImageTags", Json::array());
    if (!ok || at < 0 || !tags.is_array() || at >= int(tags.size()))
        return std::nullopt;
    return plainPicture(QSize(640, 360), kColours[at % std::size(kColours)]);
}

std::optional<ScriptedResponse> MediaLibraryServer::posterPicture(const Item &item) const
{
    const Json tags = item.record.value("ImageTags", Json::object());
    if (!tags.is_object() || !tags.contains("Primary"))
        return std::nullopt;
    // One picture for every poster, encoded once.
    static const QByteArray kPoster = [] {
        QImage picture(QSize(300, 450), QImage::Format_RGB32);
        picture.fill(QColor(20, 170, 150));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 85);
        return jpeg;
    }();
    return ScriptedResponse::text(kPoster).header("Content-Type", "image/jpeg");
}

bool MediaLibraryServer::hasGenre(const Item &item, const QStringList &genres) const
{
    for (const Json &genre : item.record.value("Genres", Json::array()))
        if (genre.is_string() && genres.contains(QString::fromStdString(genre.get<std::string>())))
            return true;
    return false;
}

bool MediaLibraryServer::matchesTypes(const Item &item, const QString &types) const
{
    if (types.isEmpty())
        return true;
    const QString type = text(item.record, "Type");
    for (const QString &wanted : types.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (wanted.compare(type, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Json MediaLibraryServer::page(const QList<const Item *> &items, const RecordedRequest &request) const
{
    const int start = param(request, QStringLiteral("StartIndex")).toInt();
    bool limited = false;
    const int limit = param(request, QStringLiteral("Limit")).toInt(&limited);
    // Rows carry their versions only when asked for them, as on a real server.
    const bool sources = param(request, QStringLiteral("Fields"))
                                 .split(QLatin1Char(','))
                                 .contains(QLatin1String("MediaSources"), Qt::CaseInsensitive);
    Json list = Json::array();
    for (qsizetype i = start; i < items.size() && (!limited || list.size() < size_t(limit)); ++i)
        list.push_back(sources ? withMediaSources(*items[i]) : withUserData(*items[i]));
    return Json{{"Items", std::move(list)}, {"TotalRecordCount", items.size()}, {"StartIndex", start}};
}

ScriptedResponse asJson(const Json &body, int status = 200)
{
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status);
}

// A list answer: a list, or a page whose "Items" is one; a lying server
// answers its made-up items after the list's own.
ScriptedResponse MediaLibraryServer::listAnswer(Json body) const
{
    if (m_lies.isEmpty())
        return asJson(body);
    const auto spliced = [this](const Json &list) {
        QByteArray bytes = QByteArray::fromStdString(list.dump());
        bytes.chop(1); // the closing bracket
        bytes += list.empty() ? m_lies.mid(1) : m_lies;
        return bytes + ']';
    };
    if (body.is_array())
        return ScriptedResponse::json(spliced(body));
    const Json items = body.at("Items");
    body.erase("Items");
    QByteArray rest = QByteArray::fromStdString(body.dump());
    rest.remove(0, 1); // the opening brace
    return ScriptedResponse::json("{\"Items\":" + spliced(items) + (rest == "}" ? "" : ",") + rest);
}

ScriptedResponse MediaLibraryServer::dispatch(const RecordedRequest &request)
{
    if (carriesRevokedToken(request))
        return ScriptedResponse::text("Unauthorized", 401);
    QString path = request.path;
    const QString userPrefix = QStringLiteral("/Users/") + m_options.userId;
    if (path.startsWith(userPrefix + QLatin1Char('/')))
        path = path.mid(userPrefix.size());
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QByteArray &method = request.method;
    const auto is = [&](std::initializer_list<const char *> names) {
        if (parts.size() != qsizetype(names.size()))
            return false;
        qsizetype i = 0;
        for (const char *name : names) {
            if (*name != '*' && parts[i].compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
                return false;
            ++i;
        }
        return true;
    };

    if (method == "POST" && is({"Users", "AuthenticateByName"}))
        return authenticate(request);
    if (method == "GET" && (is({"Views"}) || is({"UserViews"}))) {
        QList<const Item *> views = children(QString());
        return listAnswer(page(views, request));
    }
    if (method == "GET" && (is({"Items", "Resume"}) || is({"UserItems", "Resume"}))) {
        QList<const Item *> resumable;
        for (const std::string &id : m_order) {
            const Item &item = m_items.at(id);
            if (item.positionTicks > 0 && !item.played)
                resumable << &item;
        }
        return listAnswer(page(resumable, request));
    }
    if (method == "GET" && is({"Items", "Latest"})) {
        const QString parentId = param(request, QStringLiteral("ParentId"));
        Json list = Json::array();
        for (const Item *item : descendants(parentId))
            if (!item->file.isEmpty())
                list.push_back(withUserData(*item));
        return listAnswer(std::move(list));
    }
    if (method == "GET" && is({"Items"}))
        return listItems(request);
    // The filter values a library offers, when the suite's library names them
    // ("filters": {"Genres": [...], ...}); else the server has none to offer.
    if (method == "GET" && is({"Items", "Filters"}) && library().contains("filters"))
        return asJson(library().at("filters"));
    if (method == "GET" && is({"Shows", "NextUp"}))
        return nextUp(request);
    if (method == "GET" && (is({"Shows", "*", "Seasons"}) || is({"Shows", "*", "Episodes"}))) {
        const QString seasonId = param(request, QStringLiteral("SeasonId"));
        const bool seasons = parts[2].compare(QLatin1String("Seasons"), Qt::CaseInsensitive) == 0;
        QList<const Item *> found;
        for (const Item *item : descendants(parts[1])) {
            const QString type = text(item->record, "Type");
            if (seasons ? type == QLatin1String("Season")
                        : type == QLatin1String("Episode") && (seasonId.isEmpty() || item->parentId == seasonId))
                found << item;
        }
        return listAnswer(page(found, request));
    }
    if (parts.size() >= 3 && parts[0].compare(QLatin1String("Playlists"), Qt::CaseInsensitive) == 0)
        if (Item *playlist = find(parts[1]); playlist && playlist->members.size() == playlist->entryIds.size())
            return playlistRequest(*playlist, parts, request);
    if (parts.size() >= 2 && parts[0].compare(QLatin1String("Items"), Qt::CaseInsensitive) == 0) {
        Item *item = find(parts[1]);
        if (item && method == "GET" && parts.size() == 2)
            return asJson(withMediaSources(*item));
        if (item && method == "POST" && is({"Items", "*", "PlaybackInfo"}))
            return playbackInfo(*item);
        if (item && method == "GET" && is({"Items", "*", "Ancestors"})) {
            Json list = Json::array();
            for (Item *up = find(item->parentId); up; up = find(up->parentId))
                list.push_back(withUserData(*up));
            return asJson(list);
        }
        if (item && method == "GET" && is({"Items", "*", "Images", "Primary"}))
            if (std::optional<ScriptedResponse> picture = posterPicture(*item))
                return *picture;
        if (item && method == "GET" && is({"Items", "*", "Images", "Backdrop", "*"}))
            if (std::optional<ScriptedResponse> picture = backdropPicture(*item, parts[4]))
                return *picture;
        if (item && method == "GET" && is({"Items", "*", "Similar"}))
            return asJson(Json{{"Items", Json::array()}, {"TotalRecordCount", 0}});
        if (item && method == "GET" && (is({"Items", "*", "SpecialFeatures"}) || is({"Items", "*", "LocalTrailers"})))
            return asJson(Json::array());
    }
    if (parts.size() == 3 && parts[0].compare(QLatin1String("Videos"), Qt::CaseInsensitive) == 0
        && parts[2].startsWith(QLatin1String("stream"), Qt::CaseInsensitive)) {
        Item *item = find(parts[1]);
        if (item && item->heldDownload && (method == "GET" || method == "HEAD"))
            return ScriptedResponse::streamed(request, *item->heldDownload);
        if (item && !item->hostileMode.isEmpty() && (method == "GET" || method == "HEAD"))
            return hostileStream(*item);
        if (item && !item->file.isEmpty() && (method == "GET" || method == "HEAD")) {
            return ScriptedResponse::ranged(request, fileBytes(*item), "video/x-matroska");
        }
    }
    if (method == "POST" && parts.size() >= 2 && parts[0] == QLatin1String("Sessions")
        && parts[1] == QLatin1String("Playing"))
        return report(parts.size() == 2 ? QStringLiteral("start") : parts[2].toLower(), request);
    if (method == "POST" && parts.size() >= 2 && parts[0] == QLatin1String("Sessions"))
        return ScriptedResponse::withStatus(204);
    if ((method == "POST" || method == "DELETE") && (is({"UserPlayedItems", "*"}) || is({"PlayedItems", "*"}))) {
        if (Item *item = find(parts[1])) {
            markPlayed(*item, method == "POST");
            return asJson(withUserData(*item)["UserData"]);
        }
    }
    if (method == "GET" && parts.size() == 1
        && QStringList{QStringLiteral("Genres"), QStringLiteral("Studios"), QStringLiteral("Persons"),
                       QStringLiteral("Years"), QStringLiteral("OfficialRatings"), QStringLiteral("Tags")}
                   .contains(parts[0]))
        return asJson(Json{{"Items", Json::array()}, {"TotalRecordCount", 0}});

    // A server without live TV tuners, whose administrator turned Quick Connect off.
    if (method == "GET" && is({"LiveTv", "Channels"}))
        return asJson(Json{{"Items", Json::array()}, {"TotalRecordCount", 0}, {"StartIndex", 0}});
    if (method == "GET" && is({"QuickConnect", "Enabled"}))
        return asJson(false);

    m_log.write(Json{{"event", "unhandled"}, {"method", method.toStdString()}, {"path", request.path.toStdString()}});
    return ScriptedResponse::text("not found", 404);
}

ScriptedResponse MediaLibraryServer::authenticate(const RecordedRequest &request)
{
    Json body;
    try {
        body = parseJson(request.body);
    } catch (const std::exception &) {
        return ScriptedResponse::withStatus(400);
    }
    if (QString::fromStdString(body.value("Username", std::string())) != m_options.userName
        || QString::fromStdString(body.value("Pw", std::string())) != m_password)
        return ScriptedResponse::text("Invalid username or password", 401);
    Json user = parseJson(FakeJellyfinServer::userRecord(m_options.userId, m_options.userName, true));
    user["ServerId"] = m_options.serverId.toStdString();
    return asJson(Json{{"AccessToken", m_token.toStdString()},
                       {"ServerId", m_options.serverId.toStdString()},
                       {"User", std::move(user)},
                       {"SessionInfo", Json{{"UserId", m_options.userId.toStdString()}}}});
}

ScriptedResponse MediaLibraryServer::listItems(const RecordedRequest &request)
{
    const QString parentId = param(request, QStringLiteral("ParentId"));
    const bool recursive =
            param(request, QStringLiteral("Recursive")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const QString search = param(request, QStringLiteral("SearchTerm"));
    const QString types = param(request, QStringLiteral("IncludeItemTypes"));
    const QString excluded = param(request, QStringLiteral("ExcludeItemTypes"));
    const QStringList genres = param(request, QStringLiteral("Genres")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const QString ids = param(request, QStringLiteral("Ids"));
    QList<const Item *> pool;
    const Item *list = parentId.isEmpty() ? nullptr : find(parentId);
    if (!ids.isEmpty()) {
        for (const QString &id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const Item *item = find(id))
                pool << item;
    } else if (list && !list->members.isEmpty()) {
        // A collection's items are those it lists.
        for (const QString &id : list->members)
            if (const Item *item = find(id))
                pool << item;
    } else if (recursive || !search.isEmpty()) {
        pool = descendants(parentId);
    } else {
        pool = children(parentId);
    }
    QList<const Item *> found;
    for (const Item *item : pool) {
        if (text(item->record, "Type") == QLatin1String("CollectionFolder") && ids.isEmpty())
            continue;
        if (!matchesTypes(*item, types) || (!excluded.isEmpty() && matchesTypes(*item, excluded)))
            continue;
        if (!genres.isEmpty() && !hasGenre(*item, genres))
            continue;
        if (!search.isEmpty() && !text(item->record, "Name").contains(search, Qt::CaseInsensitive))
            continue;
        found << item;
    }
    return listAnswer(page(found, request));
}

// A playlist's entries (GET .../Items), one moved (POST .../Items/<entry>/Move/<index>)
// or some removed (DELETE .../Items?entryIds=a,b).
ScriptedResponse MediaLibraryServer::playlistRequest(Item &playlist, const QStringList &parts,
                                                     const RecordedRequest &request)
{
    const QByteArray &method = request.method;
    const bool items = parts[2].compare(QLatin1String("Items"), Qt::CaseInsensitive) == 0;
    if (items && parts.size() == 3 && method == "GET") {
        QList<const Item *> found;
        QStringList entries;
        for (qsizetype i = 0; i < playlist.members.size(); ++i) {
            if (const Item *item = find(playlist.members[i])) {
                found << item;
                entries << playlist.entryIds[i];
            }
        }
        Json body = page(found, request);
        const qsizetype start = body.value("StartIndex", qsizetype(0));
        for (qsizetype i = 0; i < qsizetype(body["Items"].size()); ++i)
            body["Items"][i]["PlaylistItemId"] = entries[start + i].toStdString();
        return asJson(body);
    }
    if (items && parts.size() == 3 && method == "DELETE") {
        const QStringList gone = param(request, QStringLiteral("entryIds")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &entry : gone) {
            const qsizetype at = playlist.entryIds.indexOf(entry);
            if (at < 0)
                return ScriptedResponse::withStatus(404);
            playlist.entryIds.removeAt(at);
            playlist.members.removeAt(at);
        }
        playlist.record["ChildCount"] = playlist.members.size();
        return ScriptedResponse::withStatus(204);
    }
    if (items && parts.size() == 6 && method == "POST"
        && parts[4].compare(QLatin1String("Move"), Qt::CaseInsensitive) == 0) {
        const qsizetype from = playlist.entryIds.indexOf(parts[3]);
        bool number = false;
        const int to = parts[5].toInt(&number);
        if (from < 0 || !number || to < 0 || to >= playlist.entryIds.size())
            return ScriptedResponse::withStatus(400);
        playlist.entryIds.move(from, to);
        playlist.members.move(from, to);
        return ScriptedResponse::withStatus(204);
    }
    m_log.write(Json{{"event", "unhandled"}, {"method", method.toStdString()}, {"path", request.path.toStdString()}});
    return ScriptedResponse::text("not found", 404);
}

ScriptedResponse MediaLibraryServer::nextUp(const RecordedRequest &request)
{
    const QString seriesId = param(request, QStringLiteral("SeriesId"));
    QList<const Item *> found;
    for (const std::string &id : m_order) {
        const Item &series = m_items.at(id);
        if (text(series.record, "Type") != QLatin1String("Series"))
            continue;
        if (!seriesId.isEmpty() && text(series.record, "Id") != seriesId)
            continue;
        bool seenPlayed = false;
        for (const Item *item : descendants(text(series.record, "Id"))) {
            if (text(item->record, "Type") != QLatin1String("Episode"))
                continue;
            if (item->played) {
                seenPlayed = true;
            } else if (seenPlayed || !seriesId.isEmpty()) {
                found << item;
                break;
            }
        }
    }
    return listAnswer(page(found, request));
}

// A playable item's one version, as the item record and the playback
// information both carry it.
Json MediaLibraryServer::mediaSource(const Item &item) const
{
    const std::string id = item.record["Id"].get<std::string>();
    Json source{{"Id", id},
                {"Name", item.record.value("Name", std::string())},
                {"Path", item.file.toStdString()},
                {"Protocol", "File"},
                {"Type", "Default"},
                {"Container", item.container.toStdString()},
                {"Size", item.size},
                {"RunTimeTicks", item.record["RunTimeTicks"]},
                {"SupportsDirectPlay", true},
                {"SupportsDirectStream", true},
                {"SupportsTranscoding", false},
                {"IsRemote", false},
                {"IsInfiniteStream", false},
                {"VideoType", "VideoFile"},
                {"MediaStreams", item.streams}};
    if (item.record.contains("DefaultAudioStreamIndex"))
        source["DefaultAudioStreamIndex"] = item.record["DefaultAudioStreamIndex"];
    return source;
}

// An item as a server answers a request for it alone: a playable item with
// its versions and streams, which the program reads to start playback.
Json MediaLibraryServer::withMediaSources(const Item &item) const
{
    Json record = withUserData(item);
    if (!item.file.isEmpty()) {
        record["MediaSources"] = Json::array({mediaSource(item)});
        record["MediaStreams"] = item.streams;
    }
    return record;
}

ScriptedResponse MediaLibraryServer::playbackInfo(Item &item)
{
    if (item.file.isEmpty())
        return ScriptedResponse::withStatus(404);
    const std::string id = item.record["Id"].get<std::string>();
    return asJson(Json{{"MediaSources", Json::array({mediaSource(item)})}, {"PlaySessionId", "play-" + id}});
}

ScriptedResponse MediaLibraryServer::report(const QString &kind, const RecordedRequest &request)
{
    Json body;
    try {
        body = parseJson(request.body);
    } catch (const std::exception &) {
        return ScriptedResponse::withStatus(400);
    }
    Item *item = find(text(body, "ItemId"));
    if (!item)
        return ScriptedResponse::withStatus(204);
    recordPosition(*item, body.value("PositionTicks", qint64(0)), kind == QLatin1String("stopped"));
    return ScriptedResponse::withStatus(204);
}

// The signed-in Trakt account's watchlist, empty at start: GET
// /sync/watchlist lists it (one page), POST /sync/watchlist adds the movies
// and shows of the body by their ids, POST /sync/watchlist/remove takes out
// every entry sharing an id with one of the body's.
void serveTraktWatchlist(FakeHttpServer &http)
{
    auto entries = std::make_shared<Json>(Json::array());
    const auto sharesAnId = [](const Json &a, const Json &b) {
        for (const auto &[key, value] : a.items()) {
            if (!value.is_null() && b.contains(key) && b[key] == value)
                return true;
        }
        return false;
    };
    http.on("GET", QStringLiteral("/trakt/sync/watchlist"), [entries](const RecordedRequest &) {
        return ScriptedResponse::json(QByteArray::fromStdString(entries->dump()));
    });
    http.on("POST", QStringLiteral("/trakt/sync/watchlist"), [entries](const RecordedRequest &request) {
        const Json body = Json::parse(request.body.toStdString(), nullptr, false);
        int added = 0;
        for (const auto &[list, type] : {std::pair("movies", "movie"), std::pair("shows", "show")}) {
            if (!body.is_object() || !body.contains(list) || !body[list].is_array())
                continue;
            for (const Json &entry : body[list]) {
                entries->push_back(Json{
                        {"type", type},
                        {type, {{"title", entry.value("title", "")}, {"ids", entry.value("ids", Json::object())}}}});
                ++added;
            }
        }
        return ScriptedResponse::json(QByteArray::fromStdString(Json{{"added", {{"movies", added}}}}.dump()), 201);
    });
    http.on("POST", QStringLiteral("/trakt/sync/watchlist/remove"),
            [entries, sharesAnId](const RecordedRequest &request) {
                const Json body = Json::parse(request.body.toStdString(), nullptr, false);
                Json kept = Json::array();
                int removed = 0;
                for (const Json &entry : *entries) {
                    const std::string type = entry.value("type", "");
                    const Json ids = entry[type].value("ids", Json::object());
                    bool drop = false;
                    for (const char *list : {"movies", "shows"}) {
                        if (body.is_object() && body.contains(list) && body[list].is_array()) {
                            for (const Json &gone : body[list])
                                drop = drop || sharesAnId(ids, gone.value("ids", Json::object()));
                        }
                    }
                    if (drop)
                        ++removed;
                    else
                        kept.push_back(entry);
                }
                *entries = std::move(kept);
                return ScriptedResponse::json(
                        QByteArray::fromStdString(Json{{"deleted", {{"movies", removed}}}}.dump()));
            });
}

// The Trakt catalogue rows the explore tab reads: six trending films and
// five popular ones (one page each, no posters), a search that finds three
// of them, and the first film's people and related films; every other row
// answers 404. The first two trending films have clear logos (green, then
// blue, wide as logos are), served by `pictures` over plain http.
void serveTraktCatalogRows(FakeHttpServer &http, FakeHttpServer &pictures, const QString &picturesBase)
{
    const QColor logoColours[] = {QColor(40, 200, 90), QColor(60, 110, 230)};
    for (int n = 1; n <= int(std::size(logoColours)); ++n)
        pictures.on("GET", QStringLiteral("/catalogue-images/logo-%1.png").arg(n),
                    plainPicture(QSize(400, 100), logoColours[n - 1]));
    const auto film = [picturesBase, logos = int(std::size(logoColours))](int n) {
        Json film{{"title", "Catalogue Film " + std::to_string(n)},
                  {"year", 2000 + n},
                  {"ids", {{"trakt", 9000 + n}, {"slug", "catalogue-film-" + std::to_string(n)}, {"tmdb", 90000 + n}}}};
        if (n <= logos)
            film["images"] = {
                    {"logo", {(picturesBase + QStringLiteral("/catalogue-images/logo-%1.png").arg(n)).toStdString()}}};
        return film;
    };
    Json trending = Json::array();
    for (int n = 1; n <= 6; ++n)
        trending.push_back(Json{{"watchers", 100 - n}, {"movie", film(n)}});
    Json popular = Json::array();
    for (int n = 11; n <= 15; ++n)
        popular.push_back(film(n));
    http.on("GET", QStringLiteral("/trakt/movies/trending"),
            ScriptedResponse::json(QByteArray::fromStdString(trending.dump())));
    http.on("GET", QStringLiteral("/trakt/movies/popular"),
            ScriptedResponse::json(QByteArray::fromStdString(popular.dump())));
    // A search finds the first three trending films, whatever is typed.
    Json found = Json::array();
    for (int n = 1; n <= 3; ++n)
        found.push_back(Json{{"type", "movie"}, {"score", 100 - n}, {"movie", film(n)}});
    for (const QString &path :
         {QStringLiteral("/trakt/search/movie,show"), QStringLiteral("/trakt/search/movie%2Cshow")})
        http.on("GET", path, ScriptedResponse::json(QByteArray::fromStdString(found.dump())));
    // The first trending film's page: two people and three related films.
    const Json people{{"cast",
                       {{{"characters", {"The Keeper"}}, {"person", {{"name", "Ada Vance"}, {"ids", {{"trakt", 1}}}}}},
                        {{"characters", {"The Pilot"}}, {"person", {{"name", "Ben Rowe"}, {"ids", {{"trakt", 2}}}}}}}}};
    Json related = Json::array();
    for (int n = 21; n <= 23; ++n)
        related.push_back(film(n));
    http.on("GET", QStringLiteral("/trakt/movies/9001/people"),
            ScriptedResponse::json(QByteArray::fromStdString(people.dump())));
    http.on("GET", QStringLiteral("/trakt/movies/9001/related"),
            ScriptedResponse::json(QByteArray::fromStdString(related.dump())));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString &name, const QString &fallback = {}) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const QString libraryPath = option(QStringLiteral("--library"));
    const QString mediaDir = option(QStringLiteral("--media"));
    if (libraryPath.isEmpty() || mediaDir.isEmpty()) {
        std::fprintf(stderr,
                     "usage: zorvan_fake_servers --library FILE.json --media DIR "
                     "[--dialect jellyfin|emby|plex] [--log FILE] [--second-address] [--control FILE] "
                     "[--ca FILE] [--tmdb FILE] [--xtream [--xtream-categories N] [--xtream-streams N] "
                     "[--xtream-programmes N] [--xtream-stream-headers] "
                     "[--xtream-trickle]] "
                     "[--trackers FILE [--mal-revoked]] [--seerr FILE]\n");
        return 2;
    }
    QFile file(libraryPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zorvan_fake_servers: cannot read %s\n", qPrintable(libraryPath));
        return 2;
    }
    Json library;
    try {
        library = parseJson(file.readAll());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zorvan_fake_servers: %s is not JSON: %s\n", qPrintable(libraryPath), e.what());
        return 2;
    }
    LineLog log;
    if (!log.open(option(QStringLiteral("--log")))) {
        std::fprintf(stderr, "zorvan_fake_servers: cannot write the log\n");
        return 2;
    }
    QString error;
    if (option(QStringLiteral("--dialect")) == QLatin1String("plex")) {
        const QString caPath = option(QStringLiteral("--ca"));
        if (caPath.isEmpty()) {
            std::fprintf(stderr, "zorvan_fake_servers: the plex dialect needs --ca FILE\n");
            return 2;
        }
        PlexFakeServers plex(std::move(library), mediaDir, log);
        if (!plex.load(&error) || !plex.start(caPath, &error)) {
            std::fprintf(stderr, "zorvan_fake_servers: %s\n", qPrintable(error));
            return 1;
        }
        return app.exec();
    }
    const Json server = library.value("server", Json::object());
    FakeJellyfinServer::Options options;
    options.dialect = option(QStringLiteral("--dialect")) == QLatin1String("emby")
            ? FakeJellyfinServer::Dialect::emby
            : FakeJellyfinServer::Dialect::jellyfin;
    options.serverId = text(server, "id", options.serverId);
    options.serverName = text(server, "name", options.serverName);
    options.userId = text(server, "userId", options.userId);
    options.userName = text(server, "user", options.userName);
    options.accessToken = text(server, "token", options.accessToken);
    options.port = option(QStringLiteral("--port"), QStringLiteral("0")).toUShort();

    MediaLibraryServer fake(options, std::move(library), mediaDir, log);
    if (!fake.load(&error) || !fake.start(&error, args.contains(QStringLiteral("--second-address")))) {
        std::fprintf(stderr, "zorvan_fake_servers: %s\n", qPrintable(error));
        return 1;
    }
    if (const QString control = option(QStringLiteral("--control")); !control.isEmpty())
        fake.followControl(control);
    std::unique_ptr<FakeTmdbServer> tmdb;
    if (const QString caPath = option(QStringLiteral("--tmdb")); !caPath.isEmpty()) {
        tmdb = std::make_unique<FakeTmdbServer>(fake, QStringLiteral("e2e0c0ffee0c0ffee0c0ffee0c0ffee0"), log);
        if (!tmdb->start(caPath, &error)) {
            std::fprintf(stderr, "zorvan_fake_servers: %s\n", qPrintable(error));
            return 1;
        }
    }
    std::unique_ptr<FakeXtreamServer> xtream;
    if (args.contains(QStringLiteral("--xtream"))) {
        FakeXtreamServer::Options panel;
        panel.streams = 12;
        panel.categories = 3;
        // A provider's long category list (the guide's picker by keys).
        if (const int categories = option(QStringLiteral("--xtream-categories")).toInt(); categories > 0) {
            panel.categories = std::min(categories, 500);
            panel.streams = 2 * panel.categories;
        }
        // Long channel lists: this many streams over the categories, and
        // fewer programmes a stream to keep the guide small.
        if (const int streams = option(QStringLiteral("--xtream-streams")).toInt(); streams > 0)
            panel.streams = std::min(streams, 20'000);
        // A provider whose streams play only with the headers its M3U
        // playlist names (for its odd channels).
        if (args.contains(QStringLiteral("--xtream-stream-headers"))) {
            panel.streamUserAgent = "ZorvanE2E-Box/1.0 (like VLC)";
            panel.streamReferrer = "http://127.0.0.1/portal/";
        }
        // A provider that sends its M3U playlist a few bytes a second.
        if (args.contains(QStringLiteral("--xtream-trickle")))
            panel.playlistBytesPerSecond = 20;
        const qint64 hourMs = 3'600'000;
        panel.guideStartMs = (QDateTime::currentMSecsSinceEpoch() / hourMs - 1) * hourMs;
        panel.programmesPerStream = 12;
        if (const int programmes = option(QStringLiteral("--xtream-programmes")).toInt(); programmes > 0)
            panel.programmesPerStream = std::min(programmes, 12);
        xtream = std::make_unique<FakeXtreamServer>(panel);
        QFile stream(QDir(mediaDir).filePath(QStringLiteral("e2e_live_60s.ts")));
        if (!stream.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "zorvan_fake_servers: no e2e_live_60s.ts in the media folder\n");
            return 1;
        }
        xtream->setLiveStream(stream.readAll());
        QObject::connect(&xtream->server(), &FakeHttpServer::requestReceived, &xtream->server(),
                         [&log](const RecordedRequest &request) { log.request(request); });
        log.write(Json{{"event", "listening-xtream"},
                       {"url", xtream->baseUrl().toStdString()},
                       {"username", panel.username.toStdString()},
                       {"password", panel.password.toStdString()}});
    }
    // The tracker sign-ins: the device-code APIs and the relay, each
    // signing in on the third poll.
    std::unique_ptr<FakeTrackerAuthServer> trackerAuth;
    std::unique_ptr<FakeSigninRelay> signinRelay;
    if (const QString caPath = option(QStringLiteral("--trackers")); !caPath.isEmpty()) {
        if (!writeTestCa(caPath, &error)) {
            std::fprintf(stderr, "zorvan_fake_servers: %s\n", qPrintable(error));
            return 1;
        }
        trackerAuth = std::make_unique<FakeTrackerAuthServer>();
        trackerAuth->scriptDefaultSignIn();
        if (args.contains(QStringLiteral("--mal-revoked")))
            trackerAuth->revokeMal();
        // Trakt's code comes 3 s late, so a walk can reach another service
        // while Trakt connects.
        ScriptedResponse traktCode = ScriptedResponse::json(
                QByteArray::fromStdString(trackerAuth->codeAnswer(TrackerService::trakt).dump()));
        traktCode.delayMs = 3000;
        trackerAuth->setCodeResponse(TrackerService::trakt, traktCode);
        serveTraktWatchlist(trackerAuth->http());
        serveTraktCatalogRows(trackerAuth->http(), fake.primary().server(), fake.primary().baseUrl());
        signinRelay = std::make_unique<FakeSigninRelay>();
        signinRelay->scriptDefaultSignIn();
        for (FakeHttpServer *server : {&trackerAuth->http(), &signinRelay->http()})
            QObject::connect(server, &FakeHttpServer::requestReceived, server,
                             [&log](const RecordedRequest &request) { log.request(request); });
        log.write(Json{{"event", "listening-trackers"},
                       {"url", trackerAuth->baseUrl().toString().toStdString()},
                       {"relay", signinRelay->baseUrl().toString().toStdString()},
                       {"ca", caPath.toStdString()}});
    }
    // The Seerr server: local sign-in only, so its connect screen opens the
    // e-mail form at once.
    std::unique_ptr<FakeSeerrApi> seerr;
    if (const QString caPath = option(QStringLiteral("--seerr")); !caPath.isEmpty()) {
        if (!writeTestCa(caPath, &error)) {
            std::fprintf(stderr, "zorvan_fake_servers: %s\n", qPrintable(error));
            return 1;
        }
        seerr = std::make_unique<FakeSeerrApi>(FakeHttpServer::Mode::https);
        seerr->publicSettings()["mediaServerLogin"] = false;
        // The request walk's series (TMDB 1399): seasons 1 and 2 available,
        // season 3 not yet; every request is taken.
        seerr->answer("GET", QStringLiteral("/tv/1399"),
                      FakeSeerrApi::jsonAnswer({{"id", 1399},
                                                {"name", "Northern Lights"},
                                                {"seasons",
                                                 Json::array({{{"seasonNumber", 1}, {"episodeCount", 10}},
                                                              {{"seasonNumber", 2}, {"episodeCount", 8}},
                                                              {{"seasonNumber", 3}, {"episodeCount", 8}}})},
                                                {"mediaInfo",
                                                 {{"id", 11},
                                                  {"status", 4},
                                                  {"seasons",
                                                   Json::array({{{"seasonNumber", 1}, {"status", 5}},
                                                                {{"seasonNumber", 2}, {"status", 5}}})}}}}));
        // The film walk's film (TMDB 603): known to Seerr, not requested yet
        // (Seerr answers a title it has no media record of without "mediaInfo").
        seerr->answer("GET", QStringLiteral("/movie/603"),
                      FakeSeerrApi::jsonAnswer({{"id", 603}, {"title", "Colour Bars"}, {"releaseDate", "2021-01-01"}}));
        seerr->answer("POST", QStringLiteral("/request"),
                      FakeSeerrApi::jsonAnswer({{"id", 900}, {"status", 1}, {"is4k", false}}, 201));
        QObject::connect(&seerr->http(), &FakeHttpServer::requestReceived, &seerr->http(),
                         [&log](const RecordedRequest &request) { log.request(request); });
        log.write(Json{{"event", "listening-seerr"},
                       {"url", seerr->baseUrl().toStdString()},
                       {"ca", caPath.toStdString()},
                       {"email", FakeSeerrApi::kEmail},
                       {"password", FakeSeerrApi::kPassword},
                       {"name", FakeSeerrApi::kDisplayName}});
    }
    return app.exec();
}
