/*
 * Decides by name which preference keys hold credentials. One anchored pattern, built from the
 * list of base keys, serves the sensitivity test and the lookup of a key's base, so a service
 * added to the list is recognised by both.
 */
#include "app/services/settings/sensitive_prefs.h"

#include <QRegularExpression>

namespace zorvan {

namespace {
const QRegularExpression &profileScopedCredentialPattern()
{
    // Matches "trakt_session" and "user_ab_trakt_session", but not "my_trakt_session" or a key
    // with an empty scope.
    static const QRegularExpression pattern(
            QStringLiteral("^(?:user_.+_)?(?:%1)$").arg(sessionCredentialBaseKeys().join(QLatin1Char('|'))));
    return pattern;
}
} // namespace

const QStringList &sessionCredentialBaseKeys()
{
    static const QStringList keys{QStringLiteral("mal_session"),     QStringLiteral("anilist_session"),
                                  QStringLiteral("simkl_session"),   QStringLiteral("trakt_session"),
                                  QStringLiteral("mdblist_session"), QStringLiteral("seerr_session")};
    return keys;
}

bool isSensitivePrefKey(const QString &key)
{
    return key == QLatin1String("credential_vault_key_v1") || key == QLatin1String("plex_token")
            || profileScopedCredentialPattern().match(key).hasMatch();
}

std::optional<QString> profileScopedCredentialBaseKey(const QString &key)
{
    // The suffix test below would also accept "my_trakt_session", so the pattern has to rule such
    // keys out first.
    if (!profileScopedCredentialPattern().match(key).hasMatch())
        return std::nullopt;
    for (const QString &base : sessionCredentialBaseKeys()) {
        if (key == base || key.endsWith(QLatin1Char('_') + base))
            return base;
    }
    return std::nullopt;
}

bool isSeerrSessionPrefKey(const QString &key)
{
    return profileScopedCredentialBaseKey(key) == QStringLiteral("seerr_session");
}

// The message is built from both arguments before the members take them over by move.
UnreadableSensitivePreferenceException::UnreadableSensitivePreferenceException(QString key, QString storedType)
    : Error(QStringLiteral("UnreadableSensitivePreferenceException: credential preference \"%1\" has an "
                           "unreadable stored type (%2)")
                    .arg(key, storedType)),
      m_key(std::move(key)),
      m_storedType(std::move(storedType))
{}

} // namespace zorvan
