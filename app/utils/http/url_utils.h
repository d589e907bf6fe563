#pragma once

#include "app/utils/export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>
#include <variant>

namespace zorvan {

// Trims the text and removes one trailing "/" when there is one. An empty
// text stays empty; only one slash is removed.
APP_EXPORT QString stripTrailingSlash(const QString &url);

// stripTrailingSlash, then a leading "<scheme>://" lower-cased; host, port,
// path and the rest keep their case.
APP_EXPORT QString canonicalizeBaseUrl(const QString &url);

// Whether two URLs name the same origin: the same scheme and host (in any
// case) and the same port, a missing port being the scheme's default. A URL
// without a scheme or host has no origin and matches nothing.
APP_EXPORT bool sameOrigin(const QUrl &a, const QUrl &b);

// The URL of a path a server named in an answer (a key, a stream or image
// path), on the server at `baseUrl`. A relative path, with or without its
// leading "/", is resolved (QUrl::resolved) below the base's own path, so
// "@host/..." or "//host/..." stays a path on the server; a URL with a scheme
// is taken as it is. None when the result leaves the base's origin: another
// scheme ("file:", ...), host or port. Only such a URL may carry the server's
// token.
APP_EXPORT std::optional<QUrl> urlOnServer(const QString &baseUrl, const QString &path);

// A web address an outside service named (a trailer, a link), trimmed, kept
// only when it parses with the scheme http or https (any case) and a host;
// none for any other text, so no "file:" or app-scheme address is ever kept.
APP_EXPORT std::optional<QString> webAddressOrNone(const std::optional<QString> &text);

// One path segment of an id (or of ids joined by ","): every byte a segment
// cannot hold as it is ("/", "?", "#", "%", blanks, ...) percent-encoded, so
// that no id leaves its place in a path. An id of "." or ".." (which would
// climb) fails with ArgumentError.
APP_EXPORT QString encodePathSegment(const QString &id);

// One query parameter value: absent (skipped), a text, a number, a boolean,
// or a list whose elements each give one pair (nested lists flattened).
class APP_EXPORT QueryValue
{
public:
    QueryValue() = default;
    QueryValue(std::nullopt_t) {}
    QueryValue(const char *text) : m_value(QString::fromUtf8(text)) {}
    QueryValue(QString text) : m_value(std::move(text)) {}
    QueryValue(int number) : m_value(qint64(number)) {}
    QueryValue(qint64 number) : m_value(number) {}
    QueryValue(double number) : m_value(number) {}
    QueryValue(bool flag) : m_value(flag) {}
    QueryValue(QList<QueryValue> list) : m_value(std::move(list)) {}
    QueryValue(const QStringList &texts);
    template <typename T>
    QueryValue(const std::optional<T> &value)
    {
        if (value)
            *this = QueryValue(*value);
    }

    // Appends "key=value" pairs, percent-encoded, for this value.
    void appendPairs(const QByteArray &encodedKey, QByteArrayList &pairs) const;
    // The value as a whole number: a number's, or the one a text spells; none otherwise.
    std::optional<qint64> integer() const;

private:
    std::variant<std::monostate, QString, qint64, double, bool, QList<QueryValue>> m_value;
};

// Query parameters in the order they are sent.
using QueryParameters = QList<std::pair<QString, QueryValue>>;

// Percent-encodes a text as a URI component: every UTF-8 byte except
// A-Z a-z 0-9 - _ . ! ~ * ' ( ) becomes %XX (upper-case hex); space is %20.
APP_EXPORT QByteArray encodeUriComponent(const QString &text);
// Strict percent decoding of a URI component: none unless every "%" starts
// two hex digits and the decoded bytes are UTF-8.
APP_EXPORT std::optional<QString> decodeUriComponent(QStringView text);

// Form-encodes a text as a query component: A-Z a-z 0-9 - _ . ~ stay, a
// blank becomes "+", every other UTF-8 byte %XX (upper-case hex).
APP_EXPORT QByteArray encodeQueryComponent(const QString &text);

// "k=v&k2=v2" in the parameters' order; absent values are skipped, lists give
// one pair per element. Empty for no parameters.
APP_EXPORT QByteArray encodeQueryParameters(const QueryParameters &parameters);

} // namespace zorvan
