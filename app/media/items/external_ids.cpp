/*
 * Reads an item's outside ids from guid lists, provider objects, legacy agent URIs and stored
 * JSON, and writes them as JSON. Each reader starts from an empty record and fills the ids it
 * recognises; a malformed number leaves its id absent instead of raising an error. Numeric ids are
 * reduced to the plain text of their number, so records from different sources can be compared as
 * text, which candidate matching relies on.
 */
#include "app/media/items/external_ids.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// ASCII digits only, of any length. Stricter than decimalInteger, which also accepts a sign.
bool allDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The integer `text` spells; none otherwise.
std::optional<qint64> decimalInteger(QStringView text)
{
    // Base 10 is fixed, so "0x10" fails instead of reading as 16. A value outside 64 bits fails
    // too.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The decimal text of the integer `text` spells; none otherwise.
std::optional<QString> integerText(QStringView text)
{
    // Going through the number drops leading zeros: "00603" becomes "603" and equals the same id
    // from another source.
    const std::optional<qint64> n = decimalInteger(text);
    return n ? std::optional<QString>(QString::number(*n)) : std::nullopt;
}

// The same as decimalInteger for a text given as UTF-8: plain digits are read
// here, anything else through the text's own rules.
std::optional<qint64> decimalInteger(std::string_view utf8)
{
    // A text of 19 digits may or may not fit, so it takes the slower path below, which detects
    // overflow.
    constexpr std::size_t kSafeDigits = 18; // below 2^63 whatever they are
    if (!utf8.empty() && utf8.size() <= kSafeDigits
        && std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        qint64 n = 0;
        for (const char c : utf8)
            n = n * 10 + (c - '0');
        return n;
    }
    return decimalInteger(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

enum class Provider { other, imdb, tmdb, tvdb };

Provider providerOf(std::string_view name)
{
    // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass as
    // ASCII.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
    // An ASCII name is compared without case as it stands; any other is
    // lower-cased in full first.
    const QString lowered = ascii ? QString() : QString::fromUtf8(name.data(), qsizetype(name.size())).toLower();
    const auto is = [&](QLatin1String provider) {
        if (!ascii)
            return lowered == provider;
        return QLatin1String(name.data(), qsizetype(name.size())).compare(provider, Qt::CaseInsensitive) == 0;
    };
    if (is(QLatin1String("imdb")))
        return Provider::imdb;
    if (is(QLatin1String("tmdb")))
        return Provider::tmdb;
    if (is(QLatin1String("tvdb")))
        return Provider::tvdb;
    return Provider::other;
}

struct AgentUri
{
    QString scheme; // lower case
    QString host; // lower case
};

// "<scheme>://<authority>" with an empty path (a query or fragment may follow).
std::optional<AgentUri> agentUri(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*)://([^/?#]*)([^?#]*)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch() || !m.capturedView(3).isEmpty())
        return std::nullopt;
    QStringView host = m.capturedView(2);
    // The user part must go before the port: in "u:p@603:80", cutting at the first colon first
    // would leave "u".
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    if (const qsizetype colon = host.indexOf(u':'); colon >= 0)
        host = host.left(colon);
    if (host.isEmpty())
        return std::nullopt;
    // Lower-casing here lets callers compare schemes and hosts exactly; a host "TT0123" then also
    // fits the "tt" pattern.
    return AgentUri{m.captured(1).toLower(), host.toString().toLower()};
}

} // namespace

ExternalIds ExternalIds::fromGuids(const Json &guids)
{
    ExternalIds ids;
    if (!guids.is_array())
        return ids;
    for (const Json &entry : guids) {
        if (!entry.is_object())
            continue;
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_string())
            continue;
        const QString text = QString::fromStdString(id->get<std::string>());
        // All three prefixes are seven characters long, hence mid(7). A number that cannot be read
        // clears an id set by an earlier entry.
        if (text.startsWith(QLatin1String("imdb://")))
            ids.imdb = text.mid(7);
        else if (text.startsWith(QLatin1String("tmdb://")))
            ids.tmdb = integerText(QStringView(text).mid(7));
        else if (text.startsWith(QLatin1String("tvdb://")))
            ids.tvdb = integerText(QStringView(text).mid(7));
    }
    return ids;
}

template <JsonTree V>
ExternalIds ExternalIds::fromJellyfinProviderIds(const V &providerIds)
{
    ExternalIds ids;
    json_view::forEachMember(providerIds, [&](std::string_view name, const V &value) {
        const Provider provider = providerOf(name);
        if (provider == Provider::other)
            return;
        const std::optional<QString> text = json_view::text(value);
        // An empty value is skipped before any assignment, so it cannot clear an id read from an
        // earlier member; a non-empty text that is not an integer does.
        if (!text || text->isEmpty())
            return;
        if (provider == Provider::imdb)
            ids.imdb = *text;
        else if (provider == Provider::tmdb)
            ids.tmdb = integerText(*text);
        else
            ids.tvdb = integerText(*text);
    });
    return ids;
}

// The template body lives in this source file, so a tree type used elsewhere needs an
// instantiation here or linking fails.
template ExternalIds ExternalIds::fromJellyfinProviderIds(const Json &);
template ExternalIds ExternalIds::fromJellyfinProviderIds(const JsonValue &);

template <JsonTree V>
std::optional<qint64> ExternalIds::jellyfinTmdbNumber(const V &providerIds)
{
    std::optional<qint64> tmdb;
    json_view::forEachMember(providerIds, [&](std::string_view name, const V &value) {
        const std::optional<std::string_view> text = json_view::utf8(value);
        // These are the same conditions as in fromJellyfinProviderIds. Keep the two in step, or
        // the number and the text id of one item could differ.
        if (!text || text->empty() || providerOf(name) != Provider::tmdb)
            return;
        tmdb = decimalInteger(*text);
    });
    return tmdb;
}

template std::optional<qint64> ExternalIds::jellyfinTmdbNumber(const Json &);
template std::optional<qint64> ExternalIds::jellyfinTmdbNumber(const JsonValue &);

ExternalIds ExternalIds::fromLegacyPlexGuid(const std::optional<QString> &guid)
{
    ExternalIds ids;
    if (!guid || guid->isEmpty())
        return ids;
    const std::optional<AgentUri> uri = agentUri(*guid);
    if (!uri)
        return ids;
    const QString &host = uri->host;
    if (uri->scheme == QLatin1String("com.plexapp.agents.imdb")) {
        static const QRegularExpression imdbId(QStringLiteral("^tt[0-9]+$"));
        if (imdbId.match(host).hasMatch())
            ids.imdb = host;
    } else if (uri->scheme == QLatin1String("com.plexapp.agents.themoviedb")) {
        // The digit test keeps out a signed id, which integerText alone would accept; integerText
        // then rejects one too large for 64 bits.
        if (allDigits(host))
            ids.tmdb = integerText(host);
    } else if (uri->scheme == QLatin1String("com.plexapp.agents.thetvdb")) {
        if (allDigits(host))
            ids.tvdb = integerText(host);
    } else if (uri->scheme == QLatin1String("com.plexapp.agents.hama")) {
        // The host packs source and id: "anidb-4563" splits into "anidb" and "4563". No dash, or
        // nothing before it, gives an empty record.
        const qsizetype dash = host.indexOf(u'-');
        if (dash <= 0)
            return ids;
        const QString source = host.left(dash);
        const QString id = host.mid(dash + 1);
        static const QRegularExpression tvdbSource(QStringLiteral("^tvdb[2-9]?$"));
        if (source == QLatin1String("imdb")) {
            // Both "imdb-0123" and "imdb-tt0123" give "tt0123". The digits stay text, so leading
            // zeros survive.
            const QString digits = id.startsWith(QLatin1String("tt")) ? id.mid(2) : id;
            if (allDigits(digits))
                ids.imdb = QStringLiteral("tt") + digits;
        } else if (!allDigits(id)) {
            return ids;
        } else if (source == QLatin1String("anidb")) {
            ids.anidb = integerText(id);
        } else if (source == QLatin1String("tmdb") || source == QLatin1String("tsdb")) {
            ids.tmdb = integerText(id);
        } else if (tvdbSource.match(source).hasMatch()) {
            ids.tvdb = integerText(id);
        }
    }
    return ids;
}

Json ExternalIds::toJson() const
{
    Json json = Json::object();
    if (imdb)
        json["imdb"] = imdb->toStdString();
    const auto number = [&json](const char *key, const std::optional<QString> &id) {
        if (!id)
            return;
        // The fields are public and may hold any text; one that is not an integer is left out of
        // the object.
        if (const std::optional<qint64> n = decimalInteger(QStringView(*id)))
            json[key] = *n;
    };
    number("tmdb", tmdb);
    number("tvdb", tvdb);
    number("anidb", anidb);
    return json;
}

ExternalIds ExternalIds::fromJson(const Json &json)
{
    ExternalIds ids;
    if (!json.is_object())
        return ids;
    ids.imdb = json_view::text(json_view::member(json, "imdb"));
    const auto number = [&json](const char *key) -> std::optional<QString> {
        const Json &value = json_view::member(json, key);
        // Integers are tried first because a double holds them all exactly only up to 2^53.
        if (const std::optional<qint64> n = json_view::integer(value))
            return QString::number(*n);
        // The bound 9.2e18 lies just under 2^63, about 9.223e18, since converting a real beyond
        // that to qint64 is undefined. A value of 603.9 gives "603".
        const std::optional<double> real = json_view::number(value);
        // A real beyond 64 bits has no integer to stand for.
        if (!real || !std::isfinite(*real) || std::abs(*real) >= 9.2e18)
            return std::nullopt;
        return QString::number(qint64(std::trunc(*real)));
    };
    ids.tmdb = number("tmdb");
    ids.tvdb = number("tvdb");
    ids.anidb = number("anidb");
    return ids;
}

template <JsonTree V>
QList<V> ExternalIds::jellyfinCandidatesMatching(const QList<V> &items, const ExternalIds &ids)
{
    QList<V> matching;
    for (const V &item : items) {
        const auto &providerIds = json_view::member(item, "ProviderIds");
        if (!json_view::isObject(providerIds))
            continue;
        const ExternalIds found = fromJellyfinProviderIds(providerIds);
        // The presence tests are essential: two absent optionals compare equal, so without them
        // items lacking an id would match. One shared id suffices even when others differ, and
        // empty `ids` match nothing.
        if ((ids.imdb && ids.imdb == found.imdb) || (ids.tmdb && ids.tmdb == found.tmdb)
            || (ids.tvdb && ids.tvdb == found.tvdb))
            matching.append(item);
    }
    return matching;
}

template QList<Json> ExternalIds::jellyfinCandidatesMatching(const QList<Json> &, const ExternalIds &);
template QList<JsonValue> ExternalIds::jellyfinCandidatesMatching(const QList<JsonValue> &, const ExternalIds &);

// The key depends on which ids are present: a record known as "tmdb=603" becomes "imdb=tt0123"
// once it gains an IMDb id, so two records of one item can give different keys.
std::optional<QString> trackerExternalRowIdentity(const ExternalIds &ids)
{
    if (ids.imdb)
        return QStringLiteral("imdb=") + *ids.imdb;
    if (ids.tmdb)
        return QStringLiteral("tmdb=") + *ids.tmdb;
    if (ids.tvdb)
        return QStringLiteral("tvdb=") + *ids.tvdb;
    return std::nullopt;
}

ExternalIds ExternalIds::fillFrom(const ExternalIds &other) const
{
    // Chosen id by id, so the result can mix both records. Designated initialisers must keep the
    // order in which the members are declared.
    return ExternalIds{.imdb = imdb ? imdb : other.imdb,
                       .tmdb = tmdb ? tmdb : other.tmdb,
                       .tvdb = tvdb ? tvdb : other.tvdb,
                       .anidb = anidb ? anidb : other.anidb};
}

} // namespace zorvan
