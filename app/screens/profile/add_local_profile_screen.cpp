/*
 * Runs the page that creates a local profile: it takes a name and an optional PIN, stores the
 * profile, offers the connection step and then closes with true. The request methods start
 * coroutines detached, with a message for failures. Each coroutine takes a life token before its
 * first wait and checks it afterwards, because the page can go away meanwhile. The saving flag
 * keeps a second save from starting and blocks cancelling.
 */
#include "app/screens/profile/add_local_profile_screen.h"

#include "app/i18n/translations.h"
#include "app/profiles/profile_pin.h"
#include "app/profiles/profile_registry.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"

#include <QUuid>

namespace zorvan {

// Returns the PIN only when both prompts give the same text. A dismissed prompt or an unmounted
// page ends it silently; only a mismatch, such as 1234 then 1243, calls onMismatch.
QCoro::Task<std::optional<QString>> captureAndConfirmPin(PinDialogPrompt prompt, std::function<bool()> isMounted,
                                                         std::function<void()> onMismatch,
                                                         const i18n::Translations &texts)
{
    // Read before the first wait, since the coroutine does not keep the referenced translations
    // alive while suspended.
    const QString confirmTitle = texts.profiles()->confirmPinTitle();
    const std::optional<QString> first = co_await prompt(texts.profiles()->setPinTitle());
    if (!first || !isMounted())
        co_return std::nullopt;
    const std::optional<QString> second = co_await prompt(confirmTitle);
    if (!second || !isMounted())
        co_return std::nullopt;
    if (*first == *second)
        co_return first;
    if (onMismatch)
        onMismatch();
    co_return std::nullopt;
}

AddLocalProfileScreenState::AddLocalProfileScreenState(ProfileRegistry &profiles, AddLocalProfileScreenHooks hooks,
                                                       QObject *parent)
    : QObject(parent), m_profiles(profiles), m_hooks(std::move(hooks))
{}

AddLocalProfileScreenState::~AddLocalProfileScreenState()
{
    m_life.end();
}

void AddLocalProfileScreenState::setName(const QString &name)
{
    if (name == m_name)
        return;
    // Sampled before and after the change, so the signal goes out only when the answer flips.
    const bool could = canContinue();
    m_name = name;
    Q_EMIT nameChanged();
    if (could != canContinue())
        Q_EMIT canContinueChanged();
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
    const bool could = canContinue();
    m_saving = saving;
    Q_EMIT savingChanged();
    if (could != canContinue())
        Q_EMIT canContinueChanged();
}

QCoro::Task<void> AddLocalProfileScreenState::setPin()
{
    if (!m_hooks.captureConfirmedPin)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> pin = co_await m_hooks.captureConfirmedPin();
    // The token is tested before isMounted, which would otherwise be called on a destroyed object.
    // A dismissed dialog leaves an earlier PIN hash in place.
    if (!pin || !life.alive() || !isMounted())
        co_return;
    setPinHash(computePinHash(*pin));
}

void AddLocalProfileScreenState::requestSetPin()
{
    runDetached(setPin(), QStringLiteral("Setting the new profile's PIN failed"));
}

void AddLocalProfileScreenState::requestContinue()
{
    if (canContinue())
        runDetached(saveAndContinue(), QStringLiteral("Saving the new profile failed"));
}

void AddLocalProfileScreenState::cancel()
{
    if (!m_saving && m_hooks.dismiss)
        m_hooks.dismiss();
}

QCoro::Task<void> AddLocalProfileScreenState::saveAndContinue()
{
    // The flag is set below before the first wait, so a second call during a save ends here.
    if (m_saving)
        co_return;
    // A name of blanks alone ends here, before the flag is touched.
    const QString name = m_name.trimmed();
    if (name.isEmpty())
        co_return;
    const LifeGuard::Token life = m_life.token();
    setSaving(true);
    // The flag is cleared on every way out while the page is shown, failures included.
    struct ClearSaving
    {
        // The guard holds its own token because the page may be destroyed during a wait, leaving
        // this pointer dangling.
        AddLocalProfileScreenState *state;
        LifeGuard::Token life;
        ~ClearSaving()
        {
            if (life.alive() && state->isMounted())
                state->setSaving(false);
        }
    } clearSaving{this, life};

    // One clock reading serves both fields, so the sort order matches the creation time in
    // milliseconds.
    const qint64 now = appClock().nowMs();
    LocalProfile profile{.id = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                         .displayName = name,
                         .pinHash = m_pinHash,
                         .sortOrder = now,
                         .createdAt = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC)};
    // Stored before the connection step, so the profile remains even if the page closes during
    // that step. If storing throws, neither hook runs.
    co_await m_profiles.upsert(Profile(profile));
    if (!life.alive() || !isMounted())
        co_return;
    if (m_hooks.pushAddConnection)
        co_await m_hooks.pushAddConnection(profile);
    if (life.alive() && isMounted() && m_hooks.pop)
        m_hooks.pop(true);
}

} // namespace zorvan
