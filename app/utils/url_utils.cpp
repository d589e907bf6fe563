/*
 * Brings base URLs into one form and builds percent-encoded query strings. A base URL loses its
 * outer blanks and one closing slash before its scheme is put in lower case. For a query, each
 * value appends its own "key=value" pairs to a shared list, which is joined with "&" at the end.
 */
#include "app/utils/url_utils.h"

#include "app/utils/json_utils.h"

#include <QUrl>

namespace zorvan {

QString stripTrailingSlash(const QString &url)
{
    QString trimmed = url.trimmed();
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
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

// A list repeats the key for each element, so "id" with "a" and "b" gives "id=a" and "id=b";
// nested lists are flattened and an empty one adds nothing. The key must come already encoded, as
// it is written out unchanged at every depth.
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
    // The extra characters stay as they are; a blank becomes %20, not "+".
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()"));
}

QByteArray encodeQueryComponent(const QString &text)
{
    // A blank is first written as %20 and then as "+": a literal "+" of the
    // text is already %2B by then.
    QByteArray encoded = QUrl::toPercentEncoding(text);
    // "a b+c" is "a%20b%2Bc" before this step and "a+b%2Bc" after it.
    encoded.replace("%20", "+");
    return encoded;
}

QByteArray encodeQueryParameters(const QueryParameters &parameters)
{
    QByteArrayList pairs;
    for (const auto &[key, value] : parameters)
        value.appendPairs(encodeUriComponent(key), pairs);
    // No leading "?" is added, and no pairs give an empty result.
    return pairs.join('&');
}

} // namespace zorvan
