/*
 * Serves canned TMDB answers over HTTPS, built from the media library under test. The constructor
 * sorts the library's TMDB ids into movies and shows, and start() then brings up the server,
 * writes the CA and routes requests to dispatch(). From there a request gets a trending page, a
 * logo list, a logo picture or an error. Held ids are mixed with invented ones, so a client has to
 * tell apart what the library has.
 */
#include "tests/e2e/fake_tmdb_server.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <optional>

namespace zorvan::e2e {

using test::FakeHttpServer;
using test::RecordedRequest;
using test::ScriptedResponse;

namespace {

constexpr int kTmdbPageSize = 20;
// The weekly lists are three pages long: a fourth page is empty.
constexpr int kTmdbPages = 3;
// Ids no library holds.
constexpr int kTmdbUnheldIds = 900'000;

ScriptedResponse tmdbJson(const Json &body, int status = 200)
{
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status);
}

QByteArray tmdbLogoPicture()
{
    QImage picture(400, 120, QImage::Format_RGB32);
    picture.fill(QColor(255, 140, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// Gives nullopt when ProviderIds is absent or not an object, or when the Tmdb text is not an
// integer, so such items stay out of both id lists.
std::optional<int> tmdbIdOf(const Json &record)
{
    const auto ids = record.find("ProviderIds");
    if (ids == record.end() || !ids->is_object())
        return std::nullopt;
    bool ok = false;
    const int id = text(*ids, "Tmdb").toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

} // namespace

// The id lists are filled once, here, whereas titleOf() searches m_library on each call.
FakeTmdbServer::FakeTmdbServer(const MediaLibrary &library, QString apiKey, LineLog &log)
    : m_library(library), m_apiKey(std::move(apiKey)), m_log(log)
{
    for (const Item *item : m_library.all()) {
        const QString type = text(item->record, "Type");
        if (const std::optional<int> id = tmdbIdOf(item->record)) {
            if (type == QLatin1String("Movie"))
                m_movies << *id;
            else if (type == QLatin1String("Series"))
                m_shows << *id;
        }
    }
}

FakeTmdbServer::~FakeTmdbServer() = default;

bool FakeTmdbServer::start(const QString &caPath, QString *error)
{
    try {
        m_server = std::make_unique<FakeHttpServer>(FakeHttpServer::Mode::https);
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    if (!writeTestCa(caPath, error))
        return false;
    QObject::connect(m_server.get(), &FakeHttpServer::requestReceived, m_server.get(),
                     [this](const RecordedRequest &request) { m_log.request(request); });
    m_server->otherwise([this](const RecordedRequest &request) { return dispatch(request); });
    // Written last, so whoever waits for this event finds the handlers installed and the CA step
    // done.
    m_log.write(Json{{"event", "listening-tmdb"},
                     {"url", m_server->baseUrl().toString().toStdString()},
                     {"key", m_apiKey.toStdString()},
                     {"ca", caPath.toStdString()}});
    return true;
}

// Items without an id never match, since an empty optional is unequal to any int. The first match
// wins, whatever its type.
QString FakeTmdbServer::titleOf(int tmdbId) const
{
    for (const Item *item : m_library.all())
        if (tmdbIdOf(item->record) == tmdbId)
            return text(item->record, "Name");
    return QStringLiteral("Elsewhere %1").arg(tmdbId);
}

ScriptedResponse FakeTmdbServer::trending(const QList<int> &held, const RecordedRequest &request) const
{
    bool ok = false;
    const int page = param(request, QStringLiteral("page")).toInt(&ok);
    if (!ok || page < 1)
        return tmdbJson(Json{{"status_code", 22}, {"status_message", "Invalid page."}}, 400);
    QList<int> list;
    int unheld = kTmdbUnheldIds;
    // Walks the held ids backwards and puts two unheld ids before each. Held 11, 22 gives 900000,
    // 900001, 22, 900002, 900003, 11, then filler from 900004 up to 60 entries.
    for (auto id = held.crbegin(); id != held.crend(); ++id) {
        list << unheld << unheld + 1 << *id;
        unheld += 2;
    }
    while (list.size() < kTmdbPages * kTmdbPageSize)
        list << unheld++;
    // An explicit array keeps results as [] rather than null on a page past the end.
    Json results = Json::array();
    // The cast comes before the multiplication, so a huge page number does not overflow int where
    // qsizetype is 64 bits wide. Page 2 covers indexes 20 to 39.
    for (qsizetype i = qsizetype(page - 1) * kTmdbPageSize; i < list.size() && i < qsizetype(page) * kTmdbPageSize; ++i)
        results.push_back(Json{{"id", list[i]}, {"title", titleOf(list[i]).toStdString()}});
    return tmdbJson(Json{{"page", page}, {"results", std::move(results)}, {"total_pages", kTmdbPages}});
}

ScriptedResponse FakeTmdbServer::dispatch(const RecordedRequest &request) const
{
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The image host: /t/p/original/logo-<media>-<id>.png.
    if (request.method == "GET" && parts.size() == 4 && parts[0] == QLatin1String("t")
        && parts[3].startsWith(QLatin1String("logo-"))) {
        // Answered before the key check, so pictures need no api_key.
        ScriptedResponse picture = ScriptedResponse::withStatus(200);
        picture.body = tmdbLogoPicture();
        picture.header("Content-Type", "image/png");
        return picture;
    }
    // value(0) yields an empty string for the path "/", where parts[0] would be out of range.
    if (request.method != "GET" || parts.value(0) != QLatin1String("3"))
        return ScriptedResponse::text("not found", 404);
    if (param(request, QStringLiteral("api_key")) != m_apiKey)
        return tmdbJson(Json{{"status_code", 7}, {"status_message", "Invalid API key."}}, 401);
    if (parts.size() == 4 && parts[1] == QLatin1String("trending") && parts[3] == QLatin1String("week")) {
        if (parts[2] == QLatin1String("movie"))
            return trending(m_movies, request);
        if (parts[2] == QLatin1String("tv"))
            return trending(m_shows, request);
    }
    if (parts.size() == 4 && parts[3] == QLatin1String("images")
        && (parts[1] == QLatin1String("movie") || parts[1] == QLatin1String("tv"))) {
        // Text that is not a number becomes 0, which gets the 404 unless 0 is a held id.
        const int id = parts[2].toInt();
        if (!(parts[1] == QLatin1String("movie") ? m_movies : m_shows).contains(id))
            return tmdbJson(Json{{"status_code", 34}, {"status_message", "Not found."}}, 404);
        // For movie 11 this is /logo-movie-11.png. The German entry adds /de in front, which makes
        // five path parts under /t/p/original, so fetching it ends in a 404; only the English logo
        // can be downloaded.
        const std::string file = "/logo-" + parts[1].toStdString() + "-" + std::to_string(id) + ".png";
        return tmdbJson(Json{{"id", id},
                             {"logos",
                              Json::array({Json{{"iso_639_1", "de"}, {"file_path", "/de" + file}},
                                           Json{{"iso_639_1", "en"}, {"file_path", file}}})}});
    }
    // Only GET requests with the right key get this far, hence the fixed method. An unknown list
    // such as /3/trending/person/week lands here and shows up in the log.
    m_log.write(Json{{"event", "unhandled"}, {"method", "GET"}, {"path", request.path.toStdString()}});
    return ScriptedResponse::text("not found", 404);
}

} // namespace zorvan::e2e
