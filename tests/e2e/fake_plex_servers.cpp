/*
 * Plays a Plex account server and a Plex media server for end-to-end tests, answering from a JSON
 * library held in memory. start() creates both servers, setUpAccount() adds the sign-in routes,
 * and requests that reach the media server's fallback handler go to dispatch(), which tries paths
 * in order and ends in a logged 404. Answers about items are built by metadata(), while liveTv()
 * and liveStream() make up a guide from the clock. Position, played state and rating reports
 * change the shared items, so later answers show them. Section keys and part ids are computed from
 * the order of the library's items, so that order must stay fixed while a client holds them.
 */
#include "tests/e2e/fake_plex_servers.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace zorvan::e2e {

using test::FakePlexAccountServer;
using test::FakePlexServer;
using test::RecordedRequest;
using test::ScriptedResponse;

namespace {

// The token a claimed PIN hands out. The account's user route accepts this one and the Home user's
// token.
const QString kAccountToken = QStringLiteral("plex-account-token");
// What the switch to the Home user mints, every time.
const QString kUserToken = QStringLiteral("plex-user-token");
// Reaches the client inside the server resource, next to the media server's address, and differs
// from both account tokens.
const QString kServerToken = QStringLiteral("plex-server-token");
const QString kUserUuid = QStringLiteral("plex-user-e2e");
// Used in the answer that creates the PIN and in the path of the route that checks it, so the two
// must share this constant.
constexpr int kPinId = 4242;
constexpr const char *kPinCode = "E2EPIN";
// The check of the PIN that finds it claimed: late enough (the polls back
// off, so about 7 s after the PIN) for a loaded machine to read the QR code.
constexpr int kClaimedOnCheck = 4;
// One fixed time for all sections and items, which keeps answers equal from run to run. It is also
// the time segment in a part's path.
constexpr qint64 kAddedAt = 1'700'000'000;
// The library counts time in ticks and Plex in milliseconds. metadata() divides by this and
// timeline() multiplies by it, so a position survives the round trip except for a fraction of a
// millisecond.
constexpr qint64 kTicksPerMs = kTicksPerSecond / 1000;

// Sends the body as it is, without the media container envelope; the account routes answer this
// way, and creating a PIN needs the 201 status.
ScriptedResponse plexJson(const Json &body, int status = 200)
{
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status);
}

// Media server answers go through here so that they all get the same envelope around the
// container.
ScriptedResponse plexContainer(Json container)
{
    return ScriptedResponse::json(FakePlexServer::envelope(container));
}

// A paging value the client sends as a query parameter or as a header.
QString plexPaging(const RecordedRequest &request, const char *name)
{
    // The query wins, and an empty query value counts as missing, so the header is then read. When
    // both are missing the result is empty, which plexPage() takes as start 0 and no size limit.
    const QString fromQuery = param(request, QString::fromLatin1(name));
    return fromQuery.isEmpty() ? QString::fromUtf8(request.header(name)) : fromQuery;
}

// Cuts one page out of the full list and adds the paging fields to the caller's container. With 10
// entries, start 8 and size 5, end is min(10, 13) = 10, so the page holds 2 entries while
// totalSize stays 10. A start of 20 is clamped to 10 and gives an empty page, not an error.
ScriptedResponse plexPage(const QList<Json> &entries, const RecordedRequest &request, Json container = Json::object())
{
    const qsizetype total = entries.size();
    const qsizetype start = std::clamp<qsizetype>(plexPaging(request, "X-Plex-Container-Start").toLongLong(), 0, total);
    bool sized = false;
    // The flag tells a missing or unreadable size from a real 0: without a size the page runs to
    // the end of the list, while size 0 gives no entries but still reports the total.
    const qsizetype size = plexPaging(request, "X-Plex-Container-Size").toLongLong(&sized);
    const qsizetype end = sized ? std::min(total, start + std::max<qsizetype>(size, 0)) : total;
    Json page = Json::array();
    for (qsizetype i = start; i < end; ++i)
        page.push_back(entries[i]);
    // "size" counts this page and "totalSize" the whole list; a client that pages needs both to
    // know when to stop. These keys replace any of the same name in the container passed in.
    container["size"] = end - start;
    container["totalSize"] = total;
    container["offset"] = start;
    container["Metadata"] = std::move(page);
    return plexContainer(std::move(container)).header("X-Plex-Container-Total-Size", QByteArray::number(total));
}

// Types without an entry in the table are just lowercased, so "Movie" becomes "movie" and
// "Episode" becomes "episode". Other code compares against the results, for example "section" to
// recognise a library and "album" to pick what a music hub lists, so a renamed value must be
// changed there too.
QString plexType(const Item &item)
{
    static const QHash<QString, QString> renamed{{QStringLiteral("Series"), QStringLiteral("show")},
                                                 {QStringLiteral("CollectionFolder"), QStringLiteral("section")},
                                                 {QStringLiteral("MusicArtist"), QStringLiteral("artist")},
                                                 {QStringLiteral("MusicAlbum"), QStringLiteral("album")},
                                                 {QStringLiteral("Audio"), QStringLiteral("track")}};
    const QString type = text(item.record, "Type");
    return renamed.value(type, type.toLower());
}

// The item type a "type" query parameter names, for the music levels a
// library page asks for (artists, albums, tracks); none for any other.
QString plexMusicTypeOf(const QString &number)
{
    static const QHash<QString, QString> types{{QStringLiteral("8"), QStringLiteral("artist")},
                                               {QStringLiteral("9"), QStringLiteral("album")},
                                               {QStringLiteral("10"), QStringLiteral("track")}};
    // An unknown or missing number gives an empty string, which sectionItems() reads as a request
    // for the library's direct children.
    return types.value(number);
}

bool isMusicLibrary(const Item &library)
{
    return text(library.record, "CollectionType") == QLatin1String("music");
}

// The Stream id of a track's lyrics, beside its part's own streams.
int lyricsStreamIdOf(int partId)
{
    // Other streams get partId * 10 + Index + 1, so for part 1003 they start at 10031 and the
    // lyrics are 10039. Index values 0 to 7 stay clear of the lyrics id.
    return partId * 10 + 9;
}

} // namespace

// Stores the library only; the two servers do not exist until start() has run.
PlexFakeServers::PlexFakeServers(Json library, QString mediaDir, LineLog &log)
    : MediaLibrary(std::move(library), std::move(mediaDir), QStringLiteral("plex-e2e"), log)
{}

// Defined here, where the server types are complete, because destroying them through their owning
// pointers needs the full types.
PlexFakeServers::~PlexFakeServers() = default;

// Returns false with a message in *error when a server cannot be created or the CA cannot be
// written, so error must not be null. The order matters: the account's resources contain the media
// server's address, and the "listening" line comes last, so whoever waits for it finds the routes
// in place.
bool PlexFakeServers::start(const QString &caPath, QString *error)
{
    // The server constructors report failure by throwing; the exception is turned into the error
    // string here so that callers have one way to check.
    try {
        m_account = std::make_unique<FakePlexAccountServer>();
        m_server = std::make_unique<FakePlexServer>(m_serverId);
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    if (!writeTestCa(caPath, error))
        return false;
    // Needs both servers to exist, since it registers routes on one and reads the base URL of the
    // other.
    setUpAccount();

    // A library without a "server" object gives an empty one, and the name then falls back to
    // "Den", as it does in setUpAccount().
    const Json server = m_library.value("server", Json::object());
    m_server->root(Json{{"friendlyName", text(server, "name", QStringLiteral("Den")).toStdString()},
                        {"version", "1.40.0.0000"},
                        {"myPlex", true},
                        {"transcoderVideo", false}});
    // The handler holds a pointer to this object, so the object must stay alive and in place for
    // as long as the server can take requests.
    m_server->http().otherwise([this](const RecordedRequest &request) { return dispatch(request); });
    // The HTTP server is sender and context at once, so the connection ends with it. Requests are
    // logged here apart from their handling, which means the log also shows those that dispatch()
    // does not see.
    QObject::connect(&m_server->http(), &test::FakeHttpServer::requestReceived, &m_server->http(),
                     [this](const RecordedRequest &request) { m_log.request(request); });

    const QString account = m_account->http().baseUrl().toString();
    // Tells the test process where to connect and which CA file to trust. The addresses are known
    // only after the servers have been created, so they are passed on through the log.
    m_log.write(Json{{"event", "listening"},
                     {"url", m_server->baseUrl().toStdString()},
                     {"account", account.toStdString()},
                     {"ca", caPath.toStdString()},
                     {"dialect", "plex"}});
    return true;
}

// Prepares one account with a single admin user, and the same server list for both of its tokens,
// so the client finds the media server before and after it switches to the Home user. The PIN and
// user routes are then added on top.
void PlexFakeServers::setUpAccount()
{
    const Json server = m_library.value("server", Json::object());
    const QString userName = text(server, "user", QStringLiteral("alice"));
    m_account->addAccount(kAccountToken, {{.uuid = kUserUuid, .title = userName, .admin = true}});
    const QList<Json> resources{FakePlexAccountServer::serverResource(
            m_serverId, kServerToken, text(server, "name", QStringLiteral("Den")), m_server->baseUrl())};
    m_account->setServers(kAccountToken, resources);
    m_account->setServers(kUserToken, resources);
    // Sets the token for the first switch; the request handler below sets it again at each later
    // switch, so that repeated switches yield a token that the resources and the user route know.
    m_account->setNextMintedToken(kUserUuid, kUserToken);

    test::FakeHttpServer &http = m_account->http();
    QObject::connect(&http, &test::FakeHttpServer::requestReceived, &http, [this](const RecordedRequest &request) {
        m_log.request(request);
        // Every switch to the Home user mints the same token.
        if (request.path.endsWith(QStringLiteral("/switch")))
            m_account->setNextMintedToken(kUserUuid, kUserToken);
    });
    const QString api = QStringLiteral("/api/v2");
    // Each request gets the same id and code with no token yet. A new PIN does not reset
    // m_pinChecks, so once the count has reached the limit, a later PIN is found claimed at its
    // first check.
    http.on("POST", api + QStringLiteral("/pins"), [](const RecordedRequest &) {
        return plexJson(Json{{"id", kPinId}, {"code", kPinCode}, {"authToken", nullptr}, {"expiresIn", 900}}, 201);
    });
    // Checks 1 to 3 answer with a null token and the fourth with the account token, as do those
    // after it. The count changes with each request, so one extra poll brings the claim forward.
    http.on("GET", api + QStringLiteral("/pins/") + QString::number(kPinId), [this](const RecordedRequest &) {
        ++m_pinChecks;
        const bool claimed = m_pinChecks >= kClaimedOnCheck;
        // Lets a test follow the sign-in from the log and see at which check the PIN was claimed.
        m_log.write(Json{{"event", "pin-check"}, {"check", m_pinChecks}, {"claimed", claimed}});
        return plexJson(Json{{"id", kPinId},
                             {"code", kPinCode},
                             {"authToken", claimed ? Json(kAccountToken.toStdString()) : Json(nullptr)}});
    });
    const Json user{{"id", 1},
                    {"uuid", kUserUuid.toStdString()},
                    {"username", userName.toStdString()},
                    {"title", userName.toStdString()},
                    {"email", (userName + QStringLiteral("@example.invalid")).toStdString()},
                    {"authToken", kAccountToken.toStdString()},
                    {"profile", Json{{"autoSelectAudio", true}, {"defaultAudioLanguage", "en"}}}};
    // The user object is captured by value because the local one is gone by the time a request
    // arrives. Either token gets the same user back, including the account token in "authToken";
    // any other token, or none, gets a 401.
    http.on("GET", api + QStringLiteral("/user"), [user](const RecordedRequest &request) {
        const QByteArray token = request.header("X-Plex-Token");
        if (token != kAccountToken.toUtf8() && token != kUserToken.toUtf8())
            return ScriptedResponse::withStatus(401);
        return plexJson(user);
    });
}

// Library ids are free text but Plex numbers its sections, so the key is the library's position
// among the top-level items, counted from 1: the third library is "3". An unknown id gives an
// empty string, which converts to section 0.
QString PlexFakeServers::sectionKeyOf(const QString &libraryId) const
{
    int key = 0;
    for (const Item *library : children(QString())) {
        ++key;
        if (text(library->record, "Id") == libraryId)
            return QString::number(key);
    }
    return {};
}

// The reverse of sectionKeyOf(): "1" is the first library. Text that is no number converts to 0
// and so to index -1, which the range check turns into an empty id, just like a key past the end.
QString PlexFakeServers::libraryOfSection(const QString &key) const
{
    const QList<const Item *> libraries = children(QString());
    const int index = key.toInt() - 1;
    return index >= 0 && index < libraries.size() ? text(libraries[index]->record, "Id") : QString();
}

// Finds the item by address, not by content, so it must be the library's own object and not a
// copy. The item at index 3 gets part 1003. dispatch() computes the same number again to find the
// file behind a part's path.
int PlexFakeServers::partIdOf(const Item &item) const
{
    return int(all().indexOf(&item)) + 1000;
}

// Without a music type this is the library's direct children. With one it searches all levels,
// because albums and tracks lie below the artists.
QList<const Item *> PlexFakeServers::sectionItems(const QString &libraryId, const RecordedRequest &request) const
{
    const QString musicType = plexMusicTypeOf(param(request, QStringLiteral("type")));
    if (musicType.isEmpty())
        return children(libraryId);
    const QString artistId = param(request, QStringLiteral("artist.id"));
    const auto byArtist = [this, &artistId](const Item &item) {
        if (artistId.isEmpty())
            return true;
        // An album matches when its parent is the artist, and a track when its album's parent is.
        // A track placed directly under the artist matches by the first test. The artist itself
        // does not match, as its parent is the library.
        const Item *parent = find(item.parentId);
        return item.parentId == artistId || (parent && parent->parentId == artistId);
    };
    QList<const Item *> found;
    for (const Item *item : descendants(libraryId))
        if (plexType(*item) == musicType && byArtist(*item))
            found << item;
    return found;
}

// The key comes from the caller, which must count libraries in the same order as sectionKeyOf(),
// or items would point to another section. A library that is neither music nor movies is presented
// as a show library.
Json PlexFakeServers::section(const Item &library, int key) const
{
    const bool movies = text(library.record, "CollectionType") == QLatin1String("movies");
    const bool music = isMusicLibrary(library);
    return Json{{"key", QString::number(key).toStdString()},
                {"uuid", text(library.record, "Id").toStdString()},
                {"title", library.record.value("Name", std::string())},
                {"type",
                 music            ? "artist"
                         : movies ? "movie"
                                  : "show"},
                {"agent",
                 music            ? "tv.plex.agents.music"
                         : movies ? "tv.plex.agents.movie"
                                  : "tv.plex.agents.series"},
                {"scanner",
                 music            ? "Plex Music"
                         : movies ? "Plex Movie"
                                  : "Plex TV Series"},
                {"language", "en-US"},
                {"allowSync", true},
                {"content", true},
                {"directory", true},
                {"hidden", 0},
                {"createdAt", kAddedAt},
                {"updatedAt", kAddedAt},
                {"scannedAt", kAddedAt}};
}

// An item as the server's metadata: a playable one with its file as the one
// media version, when asked for.
Json PlexFakeServers::metadata(const Item &item, bool withMedia) const
{
    const QString id = text(item.record, "Id");
    const QString type = plexType(item);
    // The rating key is the library's own id, so whatever a client sends back can go straight to
    // find().
    Json m{{"ratingKey", id.toStdString()},
           {"key", ("/library/metadata/" + id).toStdString()},
           {"guid", ("plex://" + type + "/" + id).toStdString()},
           {"type", type.toStdString()},
           {"title", item.record.value("Name", std::string())},
           {"summary", item.record.value("Overview", std::string())},
           {"addedAt", kAddedAt},
           {"updatedAt", kAddedAt}};
    // Optional numbers are left out when the record lacks them, so a client sees "unknown" and not
    // a 0.
    if (item.record.contains("ProductionYear"))
        m["year"] = item.record["ProductionYear"];
    if (item.record.contains("IndexNumber"))
        m["index"] = item.record["IndexNumber"];
    // The user's own rating (the library's "UserData" "Rating", as rated since).
    if (const Json data = item.record.value("UserData", Json::object()); data.is_object() && data.contains("Rating"))
        m["userRating"] = data["Rating"];
    // The library of the item: the topmost ancestor.
    const Item *top = &item;
    // Climbs until no parent is found, which for a library is at once, so a library counts as its
    // own section. Parent ids must not form a loop, or this would not end.
    while (const Item *up = find(top->parentId))
        top = up;
    const QString sectionKey = sectionKeyOf(text(top->record, "Id"));
    m["librarySectionID"] = sectionKey.toInt();
    m["librarySectionKey"] = ("/library/sections/" + sectionKey).toStdString();
    m["librarySectionTitle"] = top->record.value("Name", std::string());
    // For an episode the parent is the season and the grandparent the show; for a season the
    // parent is the show. "parentIndex" is thus the season number of an episode. If the parent is
    // not found, its key is still given, with an empty title.
    if (type == QLatin1String("season") || type == QLatin1String("episode")) {
        const Item *parent = find(item.parentId);
        m["parentRatingKey"] = item.parentId.toStdString();
        m["parentTitle"] = parent ? parent->record.value("Name", std::string()) : std::string();
        if (parent && parent->record.contains("IndexNumber"))
            m["parentIndex"] = parent->record["IndexNumber"];
        if (type == QLatin1String("episode") && parent) {
            const Item *show = find(parent->parentId);
            m["grandparentRatingKey"] = parent->parentId.toStdString();
            m["grandparentTitle"] = show ? show->record.value("Name", std::string()) : std::string();
        }
    }
    // An album under its artist; a track under its album (its year and disc)
    // and the album's artist.
    if (type == QLatin1String("album") || type == QLatin1String("track")) {
        const Item *parent = find(item.parentId);
        // An album or track lying directly in the library has the section as its parent. That is
        // no artist or album, so the parent fields are left out.
        const bool underParent = parent && plexType(*parent) != QLatin1String("section");
        if (underParent) {
            m["parentRatingKey"] = item.parentId.toStdString();
            m["parentTitle"] = parent->record.value("Name", std::string());
        }
        if (type == QLatin1String("track") && underParent) {
            if (parent->record.contains("ProductionYear"))
                m["parentYear"] = parent->record["ProductionYear"];
            // Unlike an episode's, this number comes from the track itself: it is the disc, and 1
            // when the record names none.
            m["parentIndex"] = item.record.value("ParentIndexNumber", 1);
            // The grandparent is given only if it really is an artist; for an album directly in
            // the library it would be the section.
            if (const Item *artist = find(parent->parentId); artist && plexType(*artist) == QLatin1String("artist")) {
                m["grandparentRatingKey"] = parent->parentId.toStdString();
                m["grandparentTitle"] = artist->record.value("Name", std::string());
            }
        }
    }
    // An item without a file is a container and ends here with its counts. A show with 2 seasons
    // of 3 episodes each, all with files, has childCount 2 and leafCount 6. The code below can
    // therefore rely on a file being present.
    if (item.file.isEmpty()) {
        int leaves = 0;
        for (const Item *below : descendants(id))
            leaves += below->file.isEmpty() ? 0 : 1;
        m["childCount"] = children(id).size();
        m["leafCount"] = leaves;
        return m;
    }
    const qint64 durationMs = item.record.value("RunTimeTicks", qint64(0)) / kTicksPerMs;
    m["duration"] = durationMs;
    // A played item gets no resume point even if a position is still stored. The Continue Watching
    // hub uses the same test, so the two agree.
    if (item.positionTicks > 0 && !item.played)
        m["viewOffset"] = item.positionTicks / kTicksPerMs;
    // A viewCount of at least 1 is what marks the item as watched, so a played item whose stored
    // count is 0 still reports 1.
    if (item.played)
        m["viewCount"] = std::max(item.playCount, 1);
    // Lists stop here to stay small; streams and parts are added for an item's own page and for an
    // album's tracks.
    if (!withMedia)
        return m;
    const int partId = partIdOf(item);
    Json streams = Json::array();
    Json video;
    std::string audioCodec;
    for (const Json &s : item.streams) {
        const std::string kind = s.value("Type", std::string());
        // Anything that is neither video nor audio is reported as type 3, a subtitle.
        const int streamType = kind == "Video" ? 1 : kind == "Audio" ? 2 : 3;
        // The id is built from the part's, so it is distinct across items: Index 2 of part 1003 is
        // 10033. The added 1 keeps the first stream from ending in 0.
        Json stream{{"id", partId * 10 + s.value("Index", 0) + 1},
                    {"streamType", streamType},
                    {"index", s.value("Index", 0)},
                    {"codec", s.value("Codec", std::string())},
                    {"languageCode", s.value("Language", std::string("und"))},
                    {"displayTitle", s.value("DisplayTitle", std::string())},
                    {"default", s.value("IsDefault", false)}};
        // The video stream is copied because its codec and size are needed again for the media
        // entry; with several, the last one counts. For audio it is the first stream's codec that
        // is kept.
        if (streamType == 1) {
            stream["width"] = s.value("Width", 0);
            stream["height"] = s.value("Height", 0);
            video = stream;
        } else if (streamType == 2) {
            stream["channels"] = s.value("Channels", 2);
            stream["selected"] = s.value("IsDefault", false);
            if (audioCodec.empty())
                audioCodec = s.value("Codec", std::string());
        }
        streams.push_back(std::move(stream));
    }
    // A track's lyrics: a stream of their own, read by its key.
    if (!item.lyrics.isEmpty()) {
        // dispatch() finds the lyrics by computing this same id, so the key given here leads back
        // to this item.
        const int lyricsId = lyricsStreamIdOf(partId);
        streams.push_back(Json{{"id", lyricsId},
                               {"streamType", 4},
                               {"key", "/library/streams/" + std::to_string(lyricsId)},
                               {"codec", "lrc"},
                               {"format", "lrc"},
                               {"displayTitle", "LRC"}});
    }
    // The part's path has to split into exactly five segments for dispatch() to serve it, so only
    // the last piece of the file's path goes in. The name is filled in last, so a "%1" inside it
    // is not taken for a placeholder.
    const QString fileName = item.file.section(QLatin1Char('/'), -1);
    Json part{{"id", partId},
              {"key", QStringLiteral("/library/parts/%1/%2/%3").arg(partId).arg(kAddedAt).arg(fileName).toStdString()},
              {"file", item.file.toStdString()},
              {"size", item.size},
              {"container", item.container.toStdString()},
              {"duration", durationMs},
              {"Stream", std::move(streams)}};
    Json media{{"id", partId},
               {"duration", durationMs},
               {"container", item.container.toStdString()},
               {"audioCodec", audioCodec},
               {"Part", Json::array({std::move(part)})}};
    // An audio file's one version has no picture.
    if (!video.is_null()) {
        media["videoCodec"] = video.value("codec", std::string());
        media["width"] = video.value("width", 0);
        media["height"] = video.value("height", 0);
    }
    // One media entry with one part, both under the same id, since each item has a single file.
    m["Media"] = Json::array({std::move(media)});
    return m;
}

// The first matching branch answers, so exact paths stand before the broader ones that share their
// start. A branch that recognises the start of a path but not its id or ending falls through, as a
// rule to the logged 404 at the end.
ScriptedResponse PlexFakeServers::dispatch(const RecordedRequest &request)
{
    // Empty pieces are dropped, so a trailing slash does not matter to tests on the parts, but it
    // does to those that compare the whole path.
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QByteArray &method = request.method;
    const auto metadataList = [this](const QList<const Item *> &items, bool withMedia) {
        QList<Json> list;
        for (const Item *item : items)
            list << metadata(*item, withMedia);
        return list;
    };

    if (method == "GET" && request.path == QLatin1String("/library/sections")) {
        Json directories = Json::array();
        int key = 0;
        // Counts from 1 over the same list that sectionKeyOf() walks, which keeps the keys here
        // equal to the "librarySectionID" of the items.
        for (const Item *library : children(QString()))
            directories.push_back(section(*library, ++key));
        return plexContainer(Json{{"size", directories.size()}, {"Directory", std::move(directories)}});
    }
    if (method == "GET" && parts.size() >= 3 && parts[0] == QLatin1String("library")
        && parts[1] == QLatin1String("sections")) {
        const QString libraryId = libraryOfSection(parts[2]);
        if (!libraryId.isEmpty() && parts.size() == 4 && parts[3] == QLatin1String("all")) {
            return plexPage(metadataList(sectionItems(libraryId, request), false), request,
                            Json{{"librarySectionID", parts[2].toInt()}});
        }
        // Other lists below a known section are answered as empty, so a client asking for them is
        // not stopped by a 404.
        if (!libraryId.isEmpty() && parts.size() == 4)
            return plexContainer(Json{{"size", 0}, {"Directory", Json::array()}});
    }
    if (method == "GET" && parts.size() >= 3 && parts[0] == QLatin1String("library")
        && parts[1] == QLatin1String("metadata")) {
        // The path may name several ids, as in "/library/metadata/a,b". Unknown ones are dropped,
        // and the request falls through only if none is found.
        QList<const Item *> items;
        for (const QString &id : parts[2].split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const Item *item = find(id))
                items << item;
        if (!items.isEmpty() && parts.size() == 3)
            return plexPage(metadataList(items, true), request);
        // An album's tracks come with their media, as a server lists them.
        if (!items.isEmpty() && parts.size() == 4 && parts[3] == QLatin1String("children"))
            return plexPage(metadataList(children(parts[2]), plexType(*items.first()) == QLatin1String("album")),
                            request);
        // Collects what has a file at any depth below the item, so for a show these are its
        // episodes and not its seasons.
        if (!items.isEmpty() && parts.size() == 4 && parts[3] == QLatin1String("grandchildren")) {
            QList<const Item *> leaves;
            for (const Item *below : descendants(parts[2]))
                if (!below->file.isEmpty())
                    leaves << below;
            return plexPage(metadataList(leaves, false), request);
        }
        if (!items.isEmpty() && parts.size() == 4)
            return plexContainer(Json{{"size", 0}, {"Metadata", Json::array()}});
    }
    // Each library's one hub: what was added, in the file's order (a music
    // library's albums); the home hubs are every library's.
    const auto recentlyAdded = [this](const QString &libraryId, const QString &title) {
        // The section key ends the hub's identifier, so hubs of different libraries can be told
        // apart: a music library in section 2 gives "music.recent.added.2".
        const QString key = sectionKeyOf(libraryId);
        const Item *library = find(libraryId);
        const bool music = library && isMusicLibrary(*library);
        Json entries = Json::array();
        // Albums lie below their artists, so a music library is searched at all levels and
        // filtered, while other libraries show their direct children.
        for (const Item *item : music ? descendants(libraryId) : children(libraryId))
            if (!music || plexType(*item) == QLatin1String("album"))
                entries.push_back(metadata(*item, false));
        return Json{{"hubIdentifier", (music ? "music.recent.added." : "movie.recentlyadded.") + key.toStdString()},
                    {"key", ("/library/sections/" + key + "/all").toStdString()},
                    {"title", title.toStdString()},
                    {"type", "mixed"},
                    {"context", "hub.movie.recentlyadded"},
                    {"size", entries.size()},
                    {"more", false},
                    {"Metadata", std::move(entries)}};
    };
    if (method == "GET" && parts.size() == 3 && parts[0] == QLatin1String("hubs")
        && parts[1] == QLatin1String("sections")) {
        // An unknown section gives an empty hub list and not a 404.
        Json hubs = Json::array();
        if (const QString libraryId = libraryOfSection(parts[2]); !libraryId.isEmpty())
            hubs.push_back(recentlyAdded(libraryId, QStringLiteral("Recently Added")));
        return plexContainer(Json{{"size", hubs.size()}, {"Hub", std::move(hubs)}});
    }
    if (method == "GET" && request.path == QLatin1String("/hubs")) {
        Json hubs = Json::array();
        // The mere presence of an identifier selects Continue Watching; its value is not compared.
        if (param(request, QStringLiteral("identifier")).isEmpty()) {
            for (const Item *library : children(QString()))
                hubs.push_back(recentlyAdded(text(library->record, "Id"),
                                             QStringLiteral("Recently Added in ") + text(library->record, "Name")));
        } else {
            // Continue watching: what has a resume point.
            Json entries = Json::array();
            for (const Item *item : all())
                if (item->positionTicks > 0 && !item->played)
                    entries.push_back(metadata(*item, false));
            // With nothing to resume the hub is left out altogether, so the client gets an empty
            // list and not a hub without entries.
            if (!entries.empty())
                hubs.push_back(Json{{"hubIdentifier", "home.continue"},
                                    {"key", "/hubs/home/continueWatching"},
                                    {"title", "Continue Watching"},
                                    {"type", "mixed"},
                                    {"context", "hub.home.continue"},
                                    {"size", entries.size()},
                                    {"more", false},
                                    {"Metadata", std::move(entries)}});
        }
        return plexContainer(Json{{"size", hubs.size()}, {"Hub", std::move(hubs)}});
    }
    // Catches the remaining hub paths and so has to come after the branches above. The guide's own
    // hubs start with the provider's name and are handled by liveTv().
    if (method == "GET" && parts.size() >= 2 && parts[0] == QLatin1String("hubs"))
        return plexContainer(Json{{"size", 0}, {"Hub", Json::array()}});
    // Must run before the branch for a server without a tuner, because a library with live TV
    // answers the same path with its DVR.
    if (std::optional<ScriptedResponse> live = liveTv(request))
        return *live;
    // A server without a tuner.
    if (method == "GET" && request.path == QLatin1String("/livetv/dvrs"))
        return plexContainer(Json{{"size", 0}, {"Dvr", Json::array()}});
    // Part ids are not stored, so the owner is found by computing the id of each item that has a
    // file and comparing it with the path. No owner means no answer here, and the request goes on
    // to the 404.
    if (parts.size() >= 3 && parts[0] == QLatin1String("library") && parts[1] == QLatin1String("parts")) {
        const Item *owner = nullptr;
        for (const Item *item : all())
            if (!item->file.isEmpty() && QString::number(partIdOf(*item)) == parts[2])
                owner = item;
        // "/library/parts/<id>/<time>/<file name>": the file itself. The part
        // has no seek thumbnails ("/library/parts/<id>/indexes/sd").
        if (owner && (method == "GET" || method == "HEAD") && parts.size() == 5 && parts[3] != QLatin1String("indexes"))
            return ScriptedResponse::ranged(request, fileBytes(*owner),
                                            owner->container == QLatin1String("flac") ? "audio/flac"
                                                                                      : "video/x-matroska");
        // The audio and subtitle streams chosen for the part.
        if (owner && method == "PUT" && parts.size() == 3)
            return ScriptedResponse::withStatus(200);
    }
    // "/library/streams/<id>": a track's lyrics, as LRC text.
    if (method == "GET" && parts.size() == 3 && parts[0] == QLatin1String("library")
        && parts[1] == QLatin1String("streams")) {
        for (const Item *item : all())
            if (!item->lyrics.isEmpty() && QString::number(lyricsStreamIdOf(partIdOf(*item))) == parts[2])
                return ScriptedResponse::text(item->lyrics.toUtf8());
    }
    if (request.path == QLatin1String("/:/timeline"))
        return timeline(request);
    // The user's star rating of an item: 0..10, -1 clears it.
    if (method == "PUT" && request.path == QLatin1String("/:/rate")) {
        // The item is changed in place, so a new rating shows up as "userRating" in the next
        // metadata answer. An unknown key or a rating that is no number gets a 400.
        Item *item = find(param(request, QStringLiteral("key")));
        bool ok = false;
        const double rating = param(request, QStringLiteral("rating")).toDouble(&ok);
        if (!item || !ok)
            return ScriptedResponse::withStatus(400);
        if (rating < 0)
            item->record["UserData"].erase("Rating");
        else
            item->record["UserData"]["Rating"] = rating;
        // Logs the number as it was sent, so a test can tell a cleared rating by its negative
        // value.
        m_log.write(Json{{"event", "rate"}, {"id", text(item->record, "Id").toStdString()}, {"rating", rating}});
        return ScriptedResponse::withStatus(200);
    }
    if (method == "GET"
        && (request.path == QLatin1String("/:/scrobble") || request.path == QLatin1String("/:/unscrobble"))) {
        // An unknown key changes nothing but still gets the empty success answer, unlike a rating,
        // which is refused.
        if (Item *item = find(param(request, QStringLiteral("key"))))
            markPlayed(*item, request.path == QLatin1String("/:/scrobble"));
        return plexContainer(Json{{"size", 0}});
    }

    // Reached when no branch has answered; the log entry names the endpoint that the client asked
    // for, which is the quickest way to see what a new client feature needs here.
    m_log.write(Json{{"event", "unhandled"}, {"method", method.toStdString()}, {"path", request.path.toStdString()}});
    return ScriptedResponse::text("not found", 404);
}

// Depends on its arguments alone, so the grid, the hub and the tune answer describe the same slot
// with the same key. Channel "7" at 1700001000 gives "live-7-1700001000", ending at 1700002800,
// half an hour later. The index affects the title only, so callers must pass the number the grid
// uses for that slot.
Json PlexFakeServers::liveTvProgramme(const Json &channel, qint64 beginsAt, int index) const
{
    const std::string callSign = channel.value("callSign", std::string());
    const std::string id = channel.value("identifier", std::string());
    const std::string key = "live-" + id + "-" + std::to_string(beginsAt);
    const Json airing{{"beginsAt", beginsAt},
                      {"endsAt", beginsAt + 1800},
                      {"channelIdentifier", id},
                      {"channelCallSign", callSign},
                      {"channelVcn", channel.value("channelVcn", std::string())}};
    return Json{{"ratingKey", key},
                {"key", "/tv.plex.providers.epg/metadata/" + key},
                {"guid", "plex://episode/" + key},
                {"type", "episode"},
                {"title", callSign + " " + std::to_string(index)},
                {"grandparentTitle", callSign + " Presents"},
                {"summary", "A programme of the e2e guide."},
                {"Media", Json::array({airing})}};
}

// An empty result means the request is not about playing a stream, and liveTv() goes on with its
// own paths. Tuning is the one POST handled, so it is tested before other methods are turned away.
std::optional<ScriptedResponse> PlexFakeServers::liveStream(const RecordedRequest &request, const Json &channels)
{
    const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
    // "/livetv/dvrs/<dvr>/channels/<channel>/tune"
    if (request.method == "POST" && parts.size() == 6 && parts[0] == QLatin1String("livetv")
        && parts[1] == QLatin1String("dvrs") && parts[3] == QLatin1String("channels")
        && parts[5] == QLatin1String("tune")) {
        // The path carries the channel's "key", whereas the programmes are built from its
        // "identifier"; the two may differ.
        const auto channel = std::find_if(channels.begin(), channels.end(), [&](const Json &c) {
            return QString::fromStdString(c.value("key", std::string())) == parts[4];
        });
        if (channel == channels.end())
            return ScriptedResponse::withStatus(404);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Rounds down to the current half hour: at 1700001900 the programme began at 1700001000.
        // The grid starts four slots earlier and counts from 1, so the programme on now is number
        // 5.
        Json airing = liveTvProgramme(*channel, now - now % 1800, 5);
        // The guide's key is replaced by a session path that carries the channel's key, since the
        // client is now to play this airing and not look it up.
        airing["key"] = "/livetv/sessions/e2e-" + parts[4].toStdString();
        airing["Media"][0]["Part"] = Json::array({Json{{"id", 9000}}});
        const Json grab{{"Metadata", airing}};
        const Json subscription{{"MediaGrabOperation", Json::array({grab})}};
        return plexContainer(Json{{"size", 1}, {"MediaSubscription", Json::array({subscription})}});
    }
    if (request.method != "GET")
        return std::nullopt;
    if (request.path == QLatin1String("/video/:/transcode/universal/decision"))
        return plexContainer(Json{{"size", 0}, {"generalDecisionCode", 1000}});
    if (request.path == QLatin1String("/video/:/transcode/universal/start.m3u8")) {
        // A finished playlist with a single segment, so the client fetches one file and does not
        // poll for more. The segment's path must match the branch below.
        ScriptedResponse playlist;
        playlist.body = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:60\n#EXT-X-MEDIA-SEQUENCE:0\n"
                        "#EXTINF:60.0,\n/livetv/e2e/segment.mkv\n#EXT-X-ENDLIST\n";
        playlist.header("Content-Type", "application/vnd.apple.mpegurl");
        return playlist;
    }
    if (request.path == QLatin1String("/livetv/e2e/segment.mkv")) {
        // All channels play the same thing, the first item that has a file. It is sent as Matroska
        // whatever it holds, so that item should be a video in this format.
        for (const Item *item : all())
            if (!item->file.isEmpty())
                return ScriptedResponse::ranged(request, fileBytes(*item), "video/x-matroska");
        return ScriptedResponse::withStatus(404);
    }
    return std::nullopt;
}

// Live TV exists only if the library has a "liveTv" entry; without one nothing is answered here
// and dispatch() acts as a server without a tuner. An empty result also passes on any path not
// known here.
std::optional<ScriptedResponse> PlexFakeServers::liveTv(const RecordedRequest &request)
{
    const auto live = m_library.find("liveTv");
    if (live == m_library.end())
        return std::nullopt;
    const QString provider = text(*live, "provider");
    const Json channels = live->value("channels", Json::array());
    if (std::optional<ScriptedResponse> stream = liveStream(request, channels))
        return stream;
    if (request.method != "GET")
        return std::nullopt;
    const QString base = u'/' + provider;
    if (request.path == QLatin1String("/media/providers")) {
        // The client learns the guide's path from this feature, so it must be the same base plus
        // "/grid" that is answered below.
        const Json grid{{"type", "grid"}, {"key", (base + QStringLiteral("/grid")).toStdString()}};
        return plexContainer(Json{{"size", 1},
                                  {"MediaProvider",
                                   Json::array({Json{{"identifier", provider.toStdString()},
                                                     {"protocols", "livetv"},
                                                     {"Feature", Json::array({grid})}}})}});
    }
    if (request.path == QLatin1String("/livetv/dvrs"))
        return plexContainer(Json{{"size", 1}, {"Dvr", Json::array({live->value("dvr", Json::object())})}});
    if (request.path == QLatin1String("/lineups/plex/channels"))
        return plexContainer(Json{{"size", 0}, {"Channel", Json::array()}});
    if (request.path == base + QStringLiteral("/lineups/dvr/channels"))
        return plexContainer(Json{{"size", channels.size()}, {"Channel", channels}});
    // Half-hour programmes on every channel around the time of the request.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Slot 0 begins two hours before the current half hour: at 1700001900 that is 1700001000 -
    // 7200 = 1699993800. Slot 4 is therefore on now, and the 16 slots reach six hours past the
    // start of the current one.
    const qint64 first = now - now % 1800 - 2 * 3600;
    if (request.path == base + QStringLiteral("/grid")) {
        Json programmes = Json::array();
        for (const Json &channel : channels)
            for (int n = 0; n < 16; ++n)
                programmes.push_back(liveTvProgramme(channel, first + n * 1800, n + 1));
        return plexContainer(Json{{"size", programmes.size()}, {"Metadata", std::move(programmes)}});
    }
    // The DVR records the next programme of the first channel, by a rule for its show.
    if (request.path == QLatin1String("/media/subscriptions/scheduled") && !channels.empty()) {
        // Slot 5 is the one after the current, and number 6 is its number in the grid, so the
        // recording carries the same key and title as the guide's entry. The test for an empty
        // channel list guards front(), which needs an element.
        Json next = liveTvProgramme(channels.front(), first + 5 * 1800, 6);
        const Json job{{"key", "/media/grabbers/operations/e2e-1"}, {"status", "scheduled"}, {"Metadata", next}};
        return plexContainer(Json{{"size", 1}, {"MediaGrabOperation", Json::array({job})}});
    }
    if (request.path == QLatin1String("/media/subscriptions") && !channels.empty()) {
        // Has to be spelled as liveTvProgramme() builds "grandparentTitle", so that the rule's
        // title equals the show's.
        const std::string show = channels.front().value("callSign", std::string()) + " Presents";
        const Json rule{{"key", "e2e-rule-1"}, {"type", 2}, {"title", show}, {"airingsType", "New airings only"}};
        return plexContainer(Json{{"size", 1}, {"MediaSubscription", Json::array({rule})}});
    }
    if (request.path == base + QStringLiteral("/hubs/discover")) {
        Json onNow = Json::array();
        // Slot 4 with number 5 is the grid's entry for the current half hour, so a programme
        // picked from this hub is the one in the guide.
        for (const Json &channel : channels)
            onNow.push_back(liveTvProgramme(channel, first + 4 * 1800, 5));
        const Json hub{{"key", "/hubs/discover/onNow"},
                       {"title", "On Now"},
                       {"type", "mixed"},
                       {"size", onNow.size()},
                       {"Metadata", std::move(onNow)}};
        return plexContainer(Json{{"size", 1}, {"Hub", Json::array({hub})}});
    }
    return std::nullopt;
}

// A player's report of where it is: the item keeps the position, and a stop
// near the end marks it played.
ScriptedResponse PlexFakeServers::timeline(const RecordedRequest &request)
{
    // A report for an unknown item gets a 400 and changes nothing.
    Item *item = find(param(request, QStringLiteral("ratingKey")));
    if (!item)
        return ScriptedResponse::withStatus(400);
    // The time arrives in milliseconds and is stored in ticks; a missing one counts as 0. Any
    // state but "stopped" just reports progress, and the stored position then appears as
    // "viewOffset" and in Continue Watching while the item is not played.
    recordPosition(*item, param(request, QStringLiteral("time")).toLongLong() * kTicksPerMs,
                   param(request, QStringLiteral("state")) == QLatin1String("stopped"));
    return plexContainer(Json{{"size", 0}});
}

} // namespace zorvan::e2e
