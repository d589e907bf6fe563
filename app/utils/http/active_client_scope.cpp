/*
 * Builds client scope ids from their parts and recognises them again in plain text. The
 * constructors throw on bad parts, while the parsers answer nullopt, and each publicServerId runs
 * its class's tryParse before cutting the text. A Plex scope also starts with a server id and a
 * slash, so the Jellyfin test has to rule out both Plex forms before it accepts a text.
 */
#include "app/utils/http/active_client_scope.h"

#include "app/utils/errors.h"
#include "app/utils/http/url_utils.h"

#include <QUrl>

namespace zorvan {

namespace {

bool isServerIdText(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return true;
    }
    return false;
}

void requireServerId(const QString &serverId)
{
    if (!isServerIdText(serverId))
        throw ArgumentError(QStringLiteral("ServerId cannot be empty or blank"), QStringLiteral("value"), serverId);
}

} // namespace

PlexProfileScopeId::PlexProfileScopeId(const QString &serverId, const QString &profileId)
{
    requireServerId(serverId);
    if (profileId.isEmpty())
        throw ArgumentError(QStringLiteral("must not be empty"), QStringLiteral("profileId"), profileId);
    // Encoding turns a slash in the profile id into %2F, so "srv" and "a/b" give
    // "srv/~plex-profile/a%2Fb"; tryParse relies on this when it rejects a raw slash.
    m_value = serverId + marker.toString()
            + QString::fromLatin1(QUrl::toPercentEncoding(profileId, QByteArrayLiteral("!'()*~")));
}

std::optional<QString> PlexProfileScopeId::tryParse(const QString &text)
{
    const qsizetype at = text.indexOf(marker);
    // Position -1 means there is no marker and 0 means nothing stands before it; both are refused,
    // as is a blank server id.
    if (at <= 0 || !isServerIdText(QStringView(text).left(at)))
        return std::nullopt;
    const QStringView profile = QStringView(text).mid(at + marker.size());
    if (profile.isEmpty() || profile.contains(u'/'))
        return std::nullopt;
    // Decoding serves only as a check; the scope is returned with its encoding intact, so it still
    // works as the same key.
    const auto decoded = decodeUriComponent(profile);
    if (!decoded || decoded->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> PlexProfileScopeId::publicServerId(const QString &text)
{
    if (!tryParse(text))
        return std::nullopt;
    return text.left(text.indexOf(marker));
}

PlexTransferScopeId::PlexTransferScopeId(const QString &serverId)
{
    requireServerId(serverId);
    m_value = serverId + marker.toString();
}

std::optional<QString> PlexTransferScopeId::tryParse(const QString &text)
{
    // The marker has to close the text. Testing that first also guarantees the text is long enough
    // to be chopped.
    if (!text.endsWith(marker) || !isServerIdText(QStringView(text).chopped(marker.size())))
        return std::nullopt;
    return text;
}

std::optional<QString> PlexTransferScopeId::publicServerId(const QString &text)
{
    if (!tryParse(text))
        return std::nullopt;
    return text.chopped(marker.size());
}

bool isPlexProfileScopeId(const QString &text)
{
    return PlexProfileScopeId::tryParse(text).has_value();
}

bool isJellyfinUserScopeId(const QString &text, const QString &serverId)
{
    // The slash belongs to the prefix, so server "s1" does not claim "s10/u7"; "s1/" alone fails
    // the size test for lack of a user.
    const QString prefix = serverId + u'/';
    return text.startsWith(prefix) && text.size() > prefix.size() && !isPlexProfileScopeId(text)
            && !PlexTransferScopeId::tryParse(text);
}

std::optional<QString> resolveActiveClientScopeId(const std::optional<QString> &scope, const QString &serverId)
{
    if (!scope)
        return std::nullopt;
    // A valid profile scope is settled here: one of another server gives nullopt and never reaches
    // the Jellyfin test.
    if (const auto server = PlexProfileScopeId::publicServerId(*scope))
        return *server == serverId ? scope : std::nullopt;
    if (PlexTransferScopeId::tryParse(*scope))
        return std::nullopt;
    if (isJellyfinUserScopeId(*scope, serverId))
        return scope;
    return std::nullopt;
}

std::optional<QString> publicPlexServerIdFromScope(const QString &scope)
{
    return PlexProfileScopeId::publicServerId(scope);
}

std::optional<QString> publicPlexServerIdFromCacheScope(const QString &scope)
{
    if (auto server = PlexProfileScopeId::publicServerId(scope))
        return server;
    return PlexTransferScopeId::publicServerId(scope);
}

} // namespace zorvan
