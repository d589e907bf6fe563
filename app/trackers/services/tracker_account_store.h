#pragma once

#include "app/trackers/core/tracker_service.h"
#include "app/trackers/core/tracker_session.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

class PreferenceServices;
class TokenVault;

// Where a profile keeps its session of one service: the text value under
// the profile-scoped key "<service>_session" of the one preference store,
// with both tokens in the vault's protected form. UI thread only; the
// preference services and the vault outlive every call.
class TrackerAccountStore
{
public:
    // "mal_session", "anilist_session", "simkl_session", "trakt_session", "mdblist_session".
    static QString baseKeyFor(TrackerService service);
    // The store of `service`; every service has one.
    static TrackerAccountStore forService(TrackerService service, PreferenceServices &preferences, TokenVault &vault);

    TrackerService service() const { return m_service; }
    QString baseKey() const { return baseKeyFor(m_service); }
    // profileScopedPrefsKey(profileId, baseKey()).
    QString keyFor(const QString &profileId) const;

    // The stored session, its tokens revealed and registered with the log
    // redaction; none without a value and for a value that cannot be used
    // (not a session of this service, a token that can no longer be
    // revealed), which then stays as it is. A session found with a token in
    // plain form is written back protected. A value of a non-text type
    // raises the store's UnreadableSensitivePreferenceException.
    QCoro::Task<std::optional<TrackerSession>> load(QString profileId) const;
    // Writes `session` with its tokens protected.
    QCoro::Task<void> save(QString profileId, TrackerSession session) const;
    QCoro::Task<void> clear(QString profileId) const;

private:
    TrackerAccountStore(TrackerService service, PreferenceServices &preferences, TokenVault &vault)
        : m_service(service), m_preferences(&preferences), m_vault(&vault)
    {}

    TrackerService m_service;
    PreferenceServices *m_preferences;
    TokenVault *m_vault;
};

} // namespace zorvan
