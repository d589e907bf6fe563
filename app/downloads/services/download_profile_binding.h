#pragma once

#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

namespace zorvan {

class DownloadManagerService;

// Who a queueing step works for: the profile active when it began and the
// profile generation then. A step whose ownership is no longer current (the
// profile changed, or changed and came back) writes nothing.
struct QueueOwnership
{
    quint64 generation = 0;
    QString profileId;
    bool operator==(const QueueOwnership &) const = default;
};

// The profile the downloads state works for: the active profile, the global
// keys of the downloads it owns (download_owners) and the profile generation,
// raised at each bind (a profile switch, the sign-out detach). A step takes its
// queue ownership from here and checks it here before each write. A member of
// the downloads provider; UI thread only.
class DownloadProfileBinding
{
public:
    // The profile whose downloads are shown (none or empty: no profile).
    const std::optional<QString> &activeProfileId() const { return m_activeProfileId; }
    // Raises the generation and binds `profileId`; the owned keys stay until
    // cleared or loaded again.
    void bind(std::optional<QString> profileId);
    quint64 generation() const { return m_loads.generation(); }
    // Alive while no newer bind has happened and the binding has not ended.
    LifeGuard::Token current() const { return m_loads.current(); }
    // The active id; throws the StateError without one.
    QString requireActiveProfileId() const;

    // ---- the owned downloads ----
    bool owns(const QString &globalKey) const { return m_ownedKeys.contains(globalKey); }
    const QSet<QString> &ownedKeys() const { return m_ownedKeys; }
    void addOwned(const QString &globalKey) { m_ownedKeys.insert(globalKey); }
    void removeOwned(const QString &globalKey) { m_ownedKeys.remove(globalKey); }
    void clearOwned() { m_ownedKeys.clear(); }
    // Reads the owned keys of the active profile from the engine's records,
    // first adopting its legacy and transferred downloads; a load overtaken by
    // a newer bind writes nothing. Without a profile the keys are emptied;
    // without an engine nothing changes. Failures are logged.
    QCoro::Task<void> loadOwners(DownloadManagerService *engine);

    // ---- queue ownership ----
    // Throws the StateError without an active profile.
    QueueOwnership captureQueueOwnership() const;
    bool isCurrent(const QueueOwnership &ownership) const;

    // No ownership is current after this and no load resumes.
    void end();

private:
    std::optional<QString> m_activeProfileId;
    QSet<QString> m_ownedKeys;
    // begin() at each bind: its generation is the profile generation.
    LifeGuard m_loads;
    bool m_ended = false;
};

} // namespace zorvan
