#pragma once

#include "app/mixins/controller_disposer.h"
#include "app/mixins/screen_state.h"
#include "app/seerr/core/seerr_auth_models.h"
#include "app/seerr/core/seerr_session.h"
#include "app/seerr/screens/seerr_screens.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/dialogs/async_form_state.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace zorvan {

// The state of the page that connects the profile to a Seerr server, in two
// steps: the address step probes the server; the sign-in step offers the
// sign-in methods both the server and Zorvan support and signs in. The new
// session goes to the profile's account provider; the page then asks to close
// with true. A failure stays on its step as the inline error. UI thread only.
class SeerrConnectScreenState
    : public QObject,
      public AsyncFormStateMixin<ControllerDisposerMixin<MountedSetStateMixin<ScreenState>, TextEditingController>>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the services screen")
    Q_PROPERTY(zorvan::TextEditingController *urlController READ urlController CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *identifierController READ identifierController CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *passwordController READ passwordController CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY errorTextChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString instanceLabel READ instanceLabel NOTIFY instanceChanged)
    Q_PROPERTY(QString probedAddress READ probedAddress NOTIFY instanceChanged)
    Q_PROPERTY(bool plexPossible READ plexPossible NOTIFY methodsChanged)
    Q_PROPERTY(bool noMethod READ noMethod NOTIFY methodsChanged)
    Q_PROPERTY(CredentialForm openForm READ openForm NOTIFY formChanged)
    Q_PROPERTY(CredentialForm serverFormOffered READ serverFormOffered NOTIFY methodsChanged)
    Q_PROPERTY(bool localOffered READ localOffered NOTIFY methodsChanged)
    Q_PROPERTY(QString identifierLabel READ identifierLabel NOTIFY formChanged)
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY identifierErrorChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordErrorChanged)

public:
    // The address step, or the sign-in step once a server is probed.
    enum class Step { address, signIn };
    Q_ENUM(Step)
    // Which credential form shows.
    enum class CredentialForm { none, local, jellyfin, emby };
    Q_ENUM(CredentialForm)

    // Focus handle labels (the QML items' objectName).
    static constexpr char16_t urlLabel[] = u"SeerrConnect:Url";
    static constexpr char16_t continueLabel[] = u"SeerrConnect:Continue";
    static constexpr char16_t changeLabel[] = u"SeerrConnect:Change";
    static constexpr char16_t identifierFieldLabel[] = u"SeerrConnect:Identifier";
    static constexpr char16_t passwordLabel[] = u"SeerrConnect:Password";

    explicit SeerrConnectScreenState(SeerrScreensEnvironmentPtr environment, QObject *parent = nullptr);
    ~SeerrConnectScreenState() override;

    TextEditingController *urlController() const { return m_urlController; }
    TextEditingController *identifierController() const { return m_identifierController; }
    TextEditingController *passwordController() const { return m_passwordController; }
    QString errorTextOrEmpty() const { return errorText().value_or(QString()); }
    Step step() const { return m_settings ? Step::signIn : Step::address; }
    const std::optional<SeerrPublicSettings> &probedSettings() const { return m_settings; }
    QString instanceLabel() const { return m_settings ? m_settings->instanceLabel() : QString(); }
    const QString &probedAddress() const { return m_probedAddress; }
    bool plexAvailable() const { return m_plexAvailable; }
    // The server's media-server login when Zorvan has a form for it
    // (jellyfin, emby), else none.
    CredentialForm serverForm() const;
    bool plexPossible() const;
    bool noMethod() const;
    CredentialForm openForm() const { return m_openForm; }
    // The server form's button: the server form while it is not the open one, else none.
    CredentialForm serverFormOffered() const;
    // "Use a local account" shows.
    bool localOffered() const;
    // "Email" for the local form, "Username" otherwise.
    QString identifierLabel() const;
    QString identifierError() const { return m_identifierError.value_or(QString()); }
    QString passwordError() const { return m_passwordError.value_or(QString()); }

    // The page was inserted / removed.
    Q_INVOKABLE void start() { mount(); }
    Q_INVOKABLE void stop() { unmount(); }

    // The address field's keyboard action and "Continue".
    Q_INVOKABLE void probe();
    // "Change": back to the address step; the address stays.
    Q_INVOKABLE void changeServer();
    // A method button: opens that credential form.
    Q_INVOKABLE void switchForm(zorvan::SeerrConnectScreenState::CredentialForm form);
    // "Sign in" and the password field's keyboard action.
    Q_INVOKABLE void signInWithCredentials();
    // "Sign in with Plex".
    Q_INVOKABLE void signInWithPlex();

    // The operations behind the intents, for callers that wait for them.
    QCoro::Task<void> runProbe();
    QCoro::Task<void> runSignInWithCredentials();
    QCoro::Task<void> runSignInWithPlex();

    // The text a failure of this screen shows.
    QString describeError(const std::exception_ptr &failure) const;

Q_SIGNALS:
    // Each rebuild tells these when their values differ: the form, the step, the instance, its sign-in methods, the
    // open credential form.
    void busyChanged();
    void errorTextChanged();
    void stepChanged();
    void instanceChanged();
    void methodsChanged();
    void formChanged();
    void identifierErrorChanged();
    void passwordErrorChanged();
    // Focus the item whose objectName is `label` (asked just after a frame).
    void focusRequested(const QString &label);
    // Signed in and adopted: the page closes with true.
    void finished(bool result);

protected:
    void dispose() override;
    void markNeedsBuild() override { m_sections.notify(); }

private:
    bool validateCredentials();
    QCoro::Task<void> finish(SeerrSession session);
    void requestFocusAfterFrame(const QString &label);
    const i18n::Translations &texts() const;

    SeerrScreensEnvironmentPtr m_environment;
    TextEditingController *m_urlController;
    TextEditingController *m_identifierController;
    TextEditingController *m_passwordController;
    std::optional<SeerrPublicSettings> m_settings;
    QString m_probedAddress;
    bool m_plexAvailable = false;
    CredentialForm m_openForm = CredentialForm::none;
    std::optional<QString> m_identifierError;
    QVariantList busySection() const { return {busy()}; }
    QVariantList errorTextSection() const { return {errorTextOrEmpty()}; }
    QVariantList stepSection() const { return {QVariant::fromValue(step())}; }
    QVariantList instanceSection() const { return {instanceLabel(), probedAddress()}; }
    QVariantList methodsSection() const
    {
        return {plexPossible(), noMethod(), QVariant::fromValue(serverFormOffered()), localOffered()};
    }
    QVariantList formSection() const { return {QVariant::fromValue(openForm()), identifierLabel()}; }
    QVariantList identifierErrorSection() const { return {identifierError()}; }
    QVariantList passwordErrorSection() const { return {passwordError()}; }
    NotifySections<SeerrConnectScreenState> m_sections{
            *this,
            {{&SeerrConnectScreenState::busySection, &SeerrConnectScreenState::busyChanged},
             {&SeerrConnectScreenState::errorTextSection, &SeerrConnectScreenState::errorTextChanged},
             {&SeerrConnectScreenState::stepSection, &SeerrConnectScreenState::stepChanged},
             {&SeerrConnectScreenState::instanceSection, &SeerrConnectScreenState::instanceChanged},
             {&SeerrConnectScreenState::methodsSection, &SeerrConnectScreenState::methodsChanged},
             {&SeerrConnectScreenState::formSection, &SeerrConnectScreenState::formChanged},
             {&SeerrConnectScreenState::identifierErrorSection, &SeerrConnectScreenState::identifierErrorChanged},
             {&SeerrConnectScreenState::passwordErrorSection, &SeerrConnectScreenState::passwordErrorChanged}}};
    std::optional<QString> m_passwordError;
};

} // namespace zorvan
