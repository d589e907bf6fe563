#pragma once

#include "app/utils/export.h"

#include <QString>
#include <QUrl>

#include <QtGlobal>

#include <optional>

namespace zorvan {

// A relay server the user entered for watch together. Exported: the end-to-end
// fake servers build their tracker deployment with it.
class APP_EXPORT WatchTogetherRelayEndpoint
{
public:
    // Reads a user-entered relay address. None for empty text, text that is not
    // a URL, a port outside 1..65535, a scheme other than http or https, and a
    // URL without host or with user information, a query or a fragment.
    static std::optional<WatchTogetherRelayEndpoint> tryParseCustom(const QString &text);
    // The relay this build was made with (the build option
    // ZORVAN_SIGNIN_RELAY_ENDPOINT, an https address); none when the build
    // names none or an address that is not https. The tracker sign-in relay
    // ("/auth/start", "/auth/result") runs on it.
    static std::optional<WatchTogetherRelayEndpoint> defaultEndpoint();
    // `text` as a built-in relay: tryParseCustom, and https only.
    static std::optional<WatchTogetherRelayEndpoint> parseBuiltIn(const QString &text);

    // The relay to use for a stored or typed setting: none or blank text gives
    // defaultEndpoint (itself none when the build names no relay: watch
    // together is then not configured); other text gives tryParseCustom, and
    // throws FormatException "Invalid Watch Together relay base URL" when that
    // refuses it.
    static std::optional<WatchTogetherRelayEndpoint> resolve(const std::optional<QString> &text);

    const QUrl &baseUri() const { return m_baseUri; }
    // Scheme, host, the port only when it is not the scheme's default, and the
    // normalised path without a trailing "/".
    QString canonicalBaseUrl() const;
    // The base with "/relay" appended; wss for https, ws for http.
    QUrl webSocketUri() const;
    // The base with "/health" appended, scheme unchanged.
    QUrl healthUri() const;
    // The base's text (canonicalBaseUrl).
    QString toString() const { return canonicalBaseUrl(); }

    bool operator==(const WatchTogetherRelayEndpoint &other) const
    {
        return canonicalBaseUrl() == other.canonicalBaseUrl();
    }

private:
    explicit WatchTogetherRelayEndpoint(QUrl baseUri) : m_baseUri(std::move(baseUri)) {}
    QUrl m_baseUri;
};

APP_EXPORT size_t qHash(const WatchTogetherRelayEndpoint &endpoint, size_t seed = 0);

// What every watch-together operation and the lobby say when neither a custom
// relay nor a built-in one is set.
APP_EXPORT QString watchTogetherNotConfiguredText();

} // namespace zorvan
