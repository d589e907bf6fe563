#include "app/screens/profile/add_local_profile_screen.h"

#include "app/profiles/profile_registry.h"
#include "app/utils/clock.h"

#include <QUuid>

namespace zorvan {

AddLocalProfileScreenState::AddLocalProfileScreenState(ProfileRegistry &profiles, AddLocalProfileScreenHooks hooks,
                                                       QObject *parent)
    : QObject(parent), m_profiles(profiles), m_hooks(std::move(hooks))
{}

AddLocalProfileScreenState::~AddLocalProfileScreenState()
{
    *m_alive = false;
}

void AddLocalProfileScreenState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void AddLocalProfileScreenState::setPinHash(std::optional<QString> pinHash)
{
    if (pinHash == m_pinHash)
        return;
    m_pinHash = std::move(pinHash);
    Q_EMIT pinChanged();
}

void AddLocalProfileScreenState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

QCoro::Task<void> AddLocalProfileScreenState::saveAndContinue()
{
    if (m_saving)
        co_return;
    const QString name = m_name.trimmed();
    if (name.isEmpty())
        co_return;
    const auto alive = m_alive;
    setSaving(true);
    // The flag is cleared on every way out while the page is shown, failures included.
    struct ClearSaving
    {
        AddLocalProfileScreenState *state;
        std::shared_ptr<bool> alive;
        ~ClearSaving()
        {
            if (*alive && state->isMounted())
                state->setSaving(false);
        }
    } clearSaving{this, alive};

    const qint64 now = appClock().nowMs();
    LocalProfile profile{.id = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                         .displayName = name,
                         .pinHash = m_pinHash,
                         .sortOrder = now,
                         .createdAt = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC)};
    co_await m_profiles.upsert(Profile(profile));
    if (!*alive || !isMounted())
        co_return;
    if (m_hooks.pushAddConnection)
        co_await m_hooks.pushAddConnection(profile);
    if (*alive && isMounted() && m_hooks.pop)
        m_hooks.pop(true);
}

} // namespace zorvan
