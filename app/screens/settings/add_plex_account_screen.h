#pragma once

#include "app/connection/profile_connection.h"
#include "app/mixins/screen_state.h"
#include "app/profiles/profile.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/account/plex_pin_auth_flow.h"
#include "app/widgets/dialogs/async_form_state.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the Plex account screen is built over.
struct AddPlexAccountDependencies
{
    const i18n::Translations *texts = nullptr;
    PlexPinAuthFlowDependencies plexFlow;
    // The profile the account is added for; none outside a profile.
    std::optional<Profile> targetProfile;
    std::function<QCoro::Task<PlexSignInRegistration>(QString token)> registerAccount;
    // Removes a Plex account with its links and Home-users cache.
    std::function<QCoro::Task<void>(QString connectionId)> removeAccount;
    // The active-profile provider and binder.
    std::function<QCoro::Task<void>()> initializeProfiles;
    std::function<std::optional<Profile>()> activeProfile;
    std::function<QCoro::Task<std::vector<ProfileConnection>>(QString profileId)> linksOf;
    std::function<QCoro::Task<void>()> rebindActive;
};

// The screen that signs a Plex account in by PIN and registers it: without a
// target profile it rebinds the active profile when that uses the account
// and closes with true; with one it asks the view to open the borrow screen
// and removes a newly registered account again when nothing was borrowed.
// Its network step runs as one form action (busy flag, inline error). UI
// thread only.
class AddPlexAccountScreenState : public QObject, public AsyncFormStateMixin<MountedSetStateMixin<ScreenState>>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ConnectionScreens")
    Q_PROPERTY(zorvan::PlexPinAuthFlowState *plexFlow READ plexFlow CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY errorTextChanged)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    explicit AddPlexAccountScreenState(AddPlexAccountDependencies deps, QObject *parent = nullptr);
    ~AddPlexAccountScreenState() override;

    PlexPinAuthFlowState *plexFlow() const { return m_flow; }
    QString errorTextOrEmpty() const { return errorText().value_or(QString()); }
    QString title() const;

    // The borrow screen closed with `result`.
    Q_INVOKABLE void borrowFinished(bool result);
    // The page is gone: late answers are dropped from now on.
    Q_INVOKABLE void stop() { unmount(); }

    // The flow's token callback: the registration as one form action.
    QCoro::Task<void> onTokenReceived(QString token);
    // Rebinds the active profile when it uses the connection.
    QCoro::Task<void> rebindActiveIfUses(QString connectionId);

Q_SIGNALS:
    // Each rebuild tells these when their values differ.
    void busyChanged();
    void errorTextChanged();
    // Push the borrow screen for the target profile (closing itself after a
    // borrow); report with borrowFinished.
    void borrowRequested(const QString &profileId);
    // Close the screen with `result`.
    void closeRequested(bool result);

protected:
    void dispose() override;
    void markNeedsBuild() override { m_sections.notify(); }

private:
    QCoro::Task<void> registerAccount(QString token);

    AddPlexAccountDependencies m_deps;
    PlexPinAuthFlowState *m_flow = nullptr;
    std::optional<Promise<bool>> m_borrowResult;
    QVariantList busySection() const { return {busy()}; }
    QVariantList errorTextSection() const { return {errorTextOrEmpty()}; }
    NotifySections<AddPlexAccountScreenState> m_sections{
            *this,
            {{&AddPlexAccountScreenState::busySection, &AddPlexAccountScreenState::busyChanged},
             {&AddPlexAccountScreenState::errorTextSection, &AddPlexAccountScreenState::errorTextChanged}}};
    LifeGuard m_life;
};

} // namespace zorvan
