/*
 * Keeps the profile id it is given, and treats a session whose display name is empty like no
 * session when asked for the name.
 */
#include "app/services/seerr/seerr_account_provider.h"

namespace zorvan {

SeerrAccountProvider::SeerrAccountProvider(std::optional<QString> profileId, QObject *parent)
    : DisposableChangeNotifier(parent), m_profileId(std::move(profileId))
{}

std::optional<QString> SeerrAccountProvider::displayName() const
{
    if (!m_session || m_session->displayName.isEmpty())
        return std::nullopt;
    return m_session->displayName;
}

} // namespace zorvan
