/*
 * Resolves, compares and screens URLs, and encodes the ids and query values that go into them.
 * urlOnServer and webAddressOrNone answer none for an address they do not accept, while
 * encodePathSegment throws. For a query, encodeQueryParameters encodes each key once,
 * QueryValue::appendPairs adds that value's pairs to one common list, and the list is joined at
 * the end. No state is kept between calls.
 */
#include "app/utils/http/url_utils.h"

#include "app/utils/errors.h"
#include "app/utils/json/json_utils.h"

#include <QUrl>

namespace zorvan {

QString stripTrailingSlash(const QString &url)
{
    QString trimmed = url.trimmed();
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

namespace {

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // Without this check two URLs that both lack a host could match, since two empty texts compare
    // equal.
    if (a.scheme().isEmpty() || a.host().isEmpty() || b.scheme().isEmpty() || b.host().isEmpty())
        return false;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
            && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

std::optional<QUrl> urlOnServer(const QString &baseUrl, const QString &path)
{
    QString basePath = baseUrl.trimmed();
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    const QUrl base(basePath);
    if (!base.isValid())
        return std::nullopt;
    QUrl reference(path.trimmed());
    if (reference.scheme().isEmpty()) {
        // A path, "//host/..." and "@host:port/..." as well (no valid URL on
        // its own): below the base's own path, with one leading "/" dropped.
        QString relative = path.trimmed();
        if (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        // "//host/x" has become "/host/x" here, which on its own would resolve from the server's
        // root and skip the base path. The "./" keeps it relative.
        reference = QUrl(QStringLiteral("./") + relative);
    }
    if (!reference.isValid())
        return std::nullopt;
    const QUrl resolved = base.resolved(reference);
    // A reference with its own scheme keeps its own host through resolved(), so this check is what
    // turns away another server. It also fails for a base without a scheme or host.
    if (!sameOrigin(resolved, base))
        return std::nullopt;
    return resolved;
}

std::optional<QString> webAddressOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    // The default tolerant mode would correct malformed text such as a stray "%". The function
    // returns the text and not the parsed URL, so such a correction would not show in the result.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return trimmed;
}

QString encodePathSegment(const QString &id)
{
    // No encoding keeps them: "%2E" is "." to every URL parser.
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("An id cannot be a dot segment"), QStringLiteral("id"), id);
    // What a segment may hold as it is (RFC 3986 "pchar") stays; "/", "?",
    // "#", "%" and every other byte are encoded.
    return QString::fromLatin1(id.toUtf8().toPercentEncoding("!$&'()*+,;=:@"));
}

QString canonicalizeBaseUrl(const QString &url)
{
    QString out = stripTrailingSlash(url);
    // A scheme: a letter, then letters, digits, "+", "." or "-", then "://".
    const auto isAsciiLetter = [](QChar c) { return c.isLetter() && c.unicode() < 0x80; };
    qsizetype end = 0;
    if (!out.isEmpty() && isAsciiLetter(out.front())) {
        end = 1;
        while (end < out.size()) {
            const QChar c = out.at(end);
            if (!(isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-'))
                break;
            ++end;
        }
    }
    if (end == 0 || QStringView(out).mid(end, 3) != u"://")
        return out;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = out.at(i);
        if (c >= u'A' && c <= u'Z')
            out[i] = QChar(c.unicode() + (u'a' - u'A'));
    }
    return out;
}

QueryValue::QueryValue(const QStringList &texts)
{
    QList<QueryValue> list;
    list.reserve(texts.size());
    for (const QString &t : texts)
        list.append(QueryValue(t));
    m_value = std::move(list);
}

// A text must spell a whole number that fits 64 bits: "12" gives 12, "12.5" gives none. A value
// held as a double gives none too, even 3.0.
std::optional<qint64> QueryValue::integer() const
{
    if (const qint64 *number = std::get_if<qint64>(&m_value))
        return *number;
    if (const QString *text = std::get_if<QString>(&m_value)) {
        bool ok = false;
        const qint64 number = text->toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    return std::nullopt;
}

// `encodedKey` is written as it is, so the caller encodes it once and the recursion passes it on.
// Key "ids" with the list "a", "b" appends "ids=a" and "ids=b". An absent value matches no branch
// and appends nothing, as does an empty list.
void QueryValue::appendPairs(const QByteArray &encodedKey, QByteArrayList &pairs) const
{
    auto pair = [&](const QString &text) { pairs.append(encodedKey + '=' + encodeUriComponent(text)); };
    std::visit(
            [&](const auto &v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, QString>)
                    pair(v);
                else if constexpr (std::is_same_v<V, qint64>)
                    pair(QString::number(v));
                else if constexpr (std::is_same_v<V, double>)
                    pair(json_utils::realText(v));
                else if constexpr (std::is_same_v<V, bool>)
                    pair(v ? QStringLiteral("true") : QStringLiteral("false"));
                else if constexpr (std::is_same_v<V, QList<QueryValue>>)
                    for (const QueryValue &element : v)
                        element.appendPairs(encodedKey, pairs);
            },
            m_value);
}

QByteArray encodeUriComponent(const QString &text)
{
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()"));
}

std::optional<QString> decodeUriComponent(QStringView text)
{
    const auto isHex = [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); };
    // fromPercentEncoding does not report a malformed escape, so escapes are checked first. In
    // "50%" the sign is at index 2, and 2 + 2 is past the size of 3, which gives none.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
            return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    const QString decoded = QString::fromUtf8(bytes);
    // fromUtf8 puts U+FFFD in place of malformed bytes, so encoding the result again reveals them:
    // "%FF" decodes to the byte FF but comes back as EF BF BD.
    if (decoded.toUtf8() != bytes)
        return std::nullopt;
    return decoded;
}

QByteArray encodeQueryComponent(const QString &text)
{
    // A blank is first written as %20 and then as "+": a literal "+" of the
    // text is already %2B by then.
    QByteArray encoded = QUrl::toPercentEncoding(text);
    encoded.replace("%20", "+");
    return encoded;
}

// "a" = "x y", an absent "b" and "c" = 2 give "a=x%20y&c=2": only collected pairs are joined, so a
// skipped value leaves no stray "&".
QByteArray encodeQueryParameters(const QueryParameters &parameters)
{
    QByteArrayList pairs;
    for (const auto &[key, value] : parameters)
        value.appendPairs(encodeUriComponent(key), pairs);
    return pairs.join('&');
}

} // namespace zorvan
