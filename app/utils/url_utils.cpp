#include "app/utils/url_utils.h"

#include "app/utils/json_utils.h"

#include <QRegularExpression>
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
    static const QRegularExpression schemePattern(QStringLiteral("^[A-Za-z][A-Za-z\\d+.-]*://"));
    QString out = stripTrailingSlash(url);
    const QRegularExpressionMatch match = schemePattern.match(out);
    if (match.hasMatch())
        out.replace(0, match.capturedLength(), match.captured().toLower());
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

QByteArray encodeQueryComponent(const QString &text)
{
    // A blank is first written as %20 and then as "+": a literal "+" of the
    // text is already %2B by then.
    QByteArray encoded = QUrl::toPercentEncoding(text);
    encoded.replace("%20", "+");
    return encoded;
}

QByteArray encodeQueryParameters(const QueryParameters &parameters)
{
    QByteArrayList pairs;
    for (const auto &[key, value] : parameters)
        value.appendPairs(encodeUriComponent(key), pairs);
    return pairs.join('&');
}

} // namespace zorvan
