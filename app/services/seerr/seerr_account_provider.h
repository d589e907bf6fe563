#pragma once

#include "app/mixins/disposable_change_notifier.h"
#include "app/services/seerr/seerr_session.h"

#include <QString>

#include <optional>

namespace zorvan {

// The Seerr account of the active profile. This build has no Seerr sign-in,
// so a profile has no Seerr session and the provider never changes; the
// services screen shows its row as not connected. UI thread only.
class SeerrAccountProvider : public DisposableChangeNotifier
{
    Q_OBJECT

public:
    explicit SeerrAccountProvider(std::optional<QString> profileId, QObject *parent = nullptr);

    const std::optional<QString> &profileId() const { return m_profileId; }
    // The profile's Seerr session; none when not signed in.
    const std::optional<SeerrSession> &session() const { return m_session; }
    bool isSignedIn() const { return m_session.has_value(); }
    // The signed-in account's display name; none when not signed in.
    std::optional<QString> displayName() const;

private:
    std::optional<QString> m_profileId;
    std::optional<SeerrSession> m_session;
};

} // namespace zorvan
