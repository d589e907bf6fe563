/*
 * Builds the request addresses of an Xtream panel and turns its loosely typed JSON answers into
 * plain values. normalizeBase() produces the base that the credentials' address methods extend by
 * plain concatenation. The readers decode an answer, then pass its fields through str() and
 * toLong(), so a panel may send the same field as text, number or boolean. Account and category
 * answers throw when they cannot be decoded, while a bad stream element is just skipped.
 */
#include "app/iptv/core/xtream/xtream.h"

#include "app/iptv/core/input/strict_int.h"
#include "app/iptv/core/models/value_hash.h"
#include "app/iptv/core/redaction/redacted_host.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/text/optional_text.h"
#include "app/utils/text/utf8.h"

#include <QLocale>
#include <QUrl>

#include <cmath>
#include <limits>

namespace zorvan {

namespace {

// Reals of at least this magnitude are not read as 64-bit integers.
constexpr double kIntegralLimit = 9.2e18;

// RFC 3986's unreserved characters stay, every other UTF-8 byte is written
// as %XX (a space as %20, never '+').
QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Both values are encoded one by one, so a password such as "a&b" becomes "a%26b" and cannot start
// another query parameter.
QString withCredentials(const XtreamCredentials &credentials, const QString &script)
{
    return credentials.base + QLatin1Char('/') + script + QStringLiteral("?username=")
            + percentEncoded(credentials.username) + QStringLiteral("&password=")
            + percentEncoded(credentials.password);
}

QString numberOrNull(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

// An answer read in one piece: past the size cap, or not strict UTF-8 JSON,
// it is not what the panel should send.
JsonValue smallJson(QByteArrayView bytes, qsizetype maxBytes = Xtream::kMaxSmallAnswerBytes)
{
    // The size is checked before any decoding work is done.
    if (bytes.size() > maxBytes)
        throw IptvUnexpectedResponse();
    // A leading UTF-8 byte order mark is dropped before the parser sees the text.
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (!isStrictUtf8(bytes.data(), std::size_t(bytes.size())))
        throw IptvUnexpectedResponse();
    // Decoder errors are translated, so callers have one exception type to handle for an unusable
    // answer.
    try {
        return DecodedJson::parse(bytes);
    } catch (const JsonBodyError &) {
        throw IptvUnexpectedResponse();
    }
}

// Texts from str() are already trimmed, so one of nothing but spaces counts as empty here and
// becomes absent.
std::optional<QString> presentUnlessEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString XtreamCredentials::apiUrl(const std::optional<QString> &action) const
{
    QString url = withCredentials(*this, QStringLiteral("player_api.php"));
    if (action)
        url += QStringLiteral("&action=") + percentEncoded(*action);
    return url;
}

QString XtreamCredentials::epgUrl() const
{
    return withCredentials(*this, QStringLiteral("xmltv.php"));
}

QString XtreamCredentials::streamUrl(const QString &streamId) const
{
    // Username and password are path segments here; a slash within one is written as %2F and does
    // not add a segment. The dot of ".ts" is unreserved and stays as it is.
    return base + QStringLiteral("/live/") + percentEncoded(username) + QLatin1Char('/') + percentEncoded(password)
            + QLatin1Char('/') + percentEncoded(streamId + QStringLiteral(".ts"));
}

QString XtreamCredentials::toString() const
{
    return QStringLiteral("XtreamCredentials(host=") + redactedHost(base) + QStringLiteral(", username=") + username
            + QStringLiteral(", password=***)");
}

QString XtreamAccount::toString() const
{
    return QStringLiteral("XtreamAccount(status=") + status + QStringLiteral(", expiresAtMs=")
            + numberOrNull(expiresAtMs) + QStringLiteral(", connections=") + numberOrNull(activeConnections)
            + QLatin1Char('/') + numberOrNull(maxConnections) + QStringLiteral(", trial=")
            + (isTrial ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
}

QString XtreamAuth::toString() const
{
    return QStringLiteral("XtreamAuth(authenticated=")
            + (authenticated ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", status=")
            + (account ? account->status : QStringLiteral("null")) + QLatin1Char(')');
}

QString XtreamCategory::toString() const
{
    return QStringLiteral("XtreamCategory(") + id + QStringLiteral(", ") + name + QLatin1Char(')');
}

QString XtreamStream::toString() const
{
    return QStringLiteral("XtreamStream(") + streamId + QStringLiteral(", #") + numberOrNull(num) + QLatin1Char(' ')
            + name + QStringLiteral(", epg=") + textOrNull(epgChannelId) + QStringLiteral(", category=")
            + textOrNull(categoryId) + QLatin1Char(')');
}

// Covers the same fields as the defaulted equality; a field added to the struct takes part in
// equality by itself but has to be added here by hand.
size_t qHash(const XtreamStream &value, size_t seed)
{
    seed = qHashMulti(seed, value.streamId, value.name);
    seed = hashOptional(value.num, seed);
    seed = hashOptional(value.icon, seed);
    seed = hashOptional(value.epgChannelId, seed);
    return hashOptional(value.categoryId, seed);
}

QString Xtream::normalizeBase(const QString &text)
{
    QString address = text.trimmed();
    if (address.isEmpty())
        throw IptvFailure(IptvFailureCode::enterServerAddress);
    // The cut comes before the scheme test, so a "://" inside a query is not taken for the scheme
    // of the address.
    for (qsizetype at = 0; at < address.size(); ++at) {
        if (address[at] == u'?' || address[at] == u'#') {
            address.truncate(at);
            break;
        }
    }
    // Without a scheme, "host:8080" could be read as scheme "host" with path "8080"; the prefix
    // makes it a host and a port.
    if (!address.contains(QLatin1String("://")))
        address.prepend(QLatin1String("http://"));

    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        throw IptvFailure(IptvFailureCode::serverAddressInvalid);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw IptvFailure(IptvFailureCode::serverAddressInvalid);
    QString host = url.host().toLower();
    if (host.isEmpty())
        throw IptvFailure(IptvFailureCode::serverAddressInvalid);
    // QUrl returns an IPv6 host without its brackets, and they are needed again before a port or
    // path can follow.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');

    // The path stays percent-encoded, so an encoded slash does not split a segment. Skipping empty
    // parts removes doubled and trailing slashes, which keeps the base free of a slash at its end.
    QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty()) {
        // Just the last segment is compared, in any letter case: "/tv/get.php" becomes "/tv",
        // while "/get.php/tv" is kept whole.
        const QString script = segments.last().toLower();
        if (script == QLatin1String("player_api.php") || script == QLatin1String("get.php")
            || script == QLatin1String("xmltv.php") || script == QLatin1String("panel_api.php"))
            segments.removeLast();
    }

    QString base = scheme + QStringLiteral("://") + host;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    // The default depends on the scheme: 443 is dropped for https but kept for http. A result of
    // -1 means that no port was given.
    if (const int port = url.port(-1); port >= 0 && port != defaultPort)
        base += QLatin1Char(':') + QString::number(port);
    for (const QString &segment : std::as_const(segments))
        base += QLatin1Char('/') + segment;

    // The base was put together from pieces, so it is parsed once more with the kind of suffix
    // apiUrl() will append.
    if (!QUrl(base + QStringLiteral("/player_api.php?username=u"), QUrl::StrictMode).isValid())
        throw IptvFailure(IptvFailureCode::serverAddressInvalid);
    return base;
}

std::optional<QString> Xtream::str(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::text:
        return value.text().value_or(QString()).trimmed();
    case JsonValue::Kind::boolean:
        return value.boolean().value_or(false) ? QStringLiteral("1") : QStringLiteral("0");
    case JsonValue::Kind::integer:
        // The value is empty when the integer does not fit; the real number then stands in for it,
        // with the precision of a double.
        if (const std::optional<qint64> integer = value.integer())
            return QString::number(*integer);
        [[fallthrough]]; // beyond 64 signed bits: read as a real
    case JsonValue::Kind::real: {
        const std::optional<double> real = value.number();
        if (!real)
            return std::nullopt;
        // The magnitude is tested before the cast because converting a double outside the 64-bit
        // range is undefined. A real 5.0 is written "5", while 1.5 goes on to the line below.
        if (std::isfinite(*real) && std::fabs(*real) < kIntegralLimit && std::trunc(*real) == *real)
            return QString::number(qint64(*real));
        // The shortest form that reads back as the same double.
        return QString::number(*real, 'g', QLocale::FloatingPointShortest);
    }
    case JsonValue::Kind::null:
    case JsonValue::Kind::list:
    case JsonValue::Kind::object:
        break;
    }
    return std::nullopt;
}

// Goes through str(), so the number 12, the text " 12 " and a boolean are all read the same way;
// true gives 1.
std::optional<qint64> Xtream::toLong(const JsonValue &value)
{
    const std::optional<QString> text = str(value);
    if (!text)
        return std::nullopt;
    // Tried first because a double cannot hold every integer above 2^53 exactly.
    if (const std::optional<qint64> integer = parseDecimal(*text))
        return integer;
    bool ok = false;
    const double real = text->toDouble(&ok);
    if (!ok || !std::isfinite(real) || std::fabs(real) >= kIntegralLimit)
        return std::nullopt;
    // The cast drops the fraction: 12.7 gives 12 and -12.7 gives -12.
    return qint64(real);
}

XtreamAuth Xtream::auth(QByteArrayView bytes)
{
    const JsonValue root = smallJson(bytes);
    const JsonValue info = root.member("user_info");
    // Valid JSON without a "user_info" object counts as a refused login, not as an error.
    if (!info.isObject())
        return {};
    const std::optional<QString> flag = str(info.member("auth"));
    // Accepts 1, true, "1" and "true" in any letter case, since str() turns the boolean into "1".
    // A missing flag means not signed in.
    if (!flag || (*flag != QLatin1String("1") && flag->toLower() != QLatin1String("true")))
        return {};

    XtreamAccount account;
    account.status = str(info.member("status")).value_or(QStringLiteral("Unknown"));
    // The panel's value is in seconds. The upper bound keeps the multiplication by 1000 from
    // overflowing; zero, negative, missing or unreadable values leave the expiry empty.
    if (const std::optional<qint64> seconds = toLong(info.member("exp_date"));
        seconds && *seconds >= 1 && *seconds <= std::numeric_limits<qint64>::max() / 1000)
        account.expiresAtMs = *seconds * 1000;
    account.activeConnections = toLong(info.member("active_cons"));
    account.maxConnections = toLong(info.member("max_connections"));
    // A missing value compares unequal to "1", so it means no trial.
    account.isTrial = str(info.member("is_trial")) == QStringLiteral("1");
    return XtreamAuth{true, account};
}

XtreamAccount Xtream::checkAccount(const XtreamAuth &auth)
{
    // The login is tested before the status, because an answer without an account has no status to
    // report.
    if (!auth.authenticated || !auth.account)
        throw IptvFailure(IptvFailureCode::wrongLoginEdit);
    const QString status = auth.account->status.toLower();
    // Any status but "active" is refused, including the "Unknown" that auth() fills in. The
    // failure carries the status in lower case.
    if (status != QLatin1String("active"))
        throw IptvFailure(IptvFailureCode::accountStatus, {status});
    return *auth.account;
}

QList<XtreamCategory> Xtream::categories(QByteArrayView bytes)
{
    QList<XtreamCategory> out;
    smallJson(bytes, kMaxCategoryAnswerBytes).forEachElement([&out](const JsonValue &element) {
        if (!element.isObject())
            return;
        // Entries that are not objects or have no id are passed over, and the rest of the list is
        // still read.
        const std::optional<QString> id = str(element.member("category_id"));
        if (!id)
            return;
        // A nameless category with id 7 is called "Category 7".
        const std::optional<QString> name = presentUnlessEmpty(str(element.member("category_name")));
        out.append(XtreamCategory{*id, name.value_or(QStringLiteral("Category ") + *id)});
    });
    return out;
}

std::optional<XtreamStream> Xtream::streamFrom(QByteArrayView bytes, const std::shared_ptr<JsonParserPool> &pool)
{
    // Returns none where smallJson() would throw, so that one broken element does not end the
    // reading of a long list.
    if (!isStrictUtf8(bytes.data(), std::size_t(bytes.size())))
        return std::nullopt;
    JsonValue element;
    try {
        element = DecodedJson::parse(bytes, pool);
    } catch (const JsonBodyError &) {
        return std::nullopt;
    }
    if (!element.isObject())
        return std::nullopt;
    // A missing type is accepted as live. The comparison is case-sensitive, and any other type
    // drops the element.
    if (const std::optional<QString> type = str(element.member("stream_type")); type && *type != QLatin1String("live")
        && *type != QLatin1String("created_live") && *type != QLatin1String("radio_streams"))
        return std::nullopt;
    const std::optional<QString> id = str(element.member("stream_id"));
    if (!id)
        return std::nullopt;

    XtreamStream stream;
    stream.streamId = *id;
    // A number outside the range is left out, but the stream itself is kept.
    if (const std::optional<qint64> num = toLong(element.member("num"));
        num && *num >= 1 && *num <= std::numeric_limits<qint32>::max())
        stream.num = num;
    // An absent or blank name falls back to the id: stream 42 becomes "Channel 42".
    stream.name = presentUnlessEmpty(str(element.member("name"))).value_or(QStringLiteral("Channel ") + *id);
    stream.icon = presentUnlessEmpty(str(element.member("stream_icon")));
    stream.epgChannelId = presentUnlessEmpty(str(element.member("epg_channel_id")));
    stream.categoryId = presentUnlessEmpty(str(element.member("category_id")));
    return stream;
}

} // namespace zorvan
