/*
 * Shows the account held by the provider's session and closes the page once that session is gone.
 * The getters read the provider afresh on each call, so nothing about the account is cached here.
 * A provider change runs followProvider, which signals the sections and, without a session, queues
 * one closeRequested. Disconnecting takes the same path: the provider drops its session, its
 * change arrives here, and the page closes.
 */
#include "app/seerr/screens/seerr_settings_screen.h"

#include "app/i18n/translations.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

SeerrSettingsScreenState::SeerrSettingsScreenState(SeerrScreensEnvironmentPtr environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    if (SeerrAccountProvider *provider = m_environment->seerr.data())
        connect(provider, &DisposableChangeNotifier::changed, this, &SeerrSettingsScreenState::followProvider);
    // Without a session at construction there may be no change to wait for, so the close is queued
    // by hand. It fires in a later turn, which leaves openSeerrScreen time to connect to
    // closeRequested.
    if (!isConnected())
        followProvider();
}

SeerrSettingsScreenState::~SeerrSettingsScreenState()
{
    // The queued close captures a bare `this`; ending the life makes its alive() check fail.
    m_life.end();
}

QString SeerrSettingsScreenState::title() const
{
    return m_environment->texts().seerr()->title();
}

bool SeerrSettingsScreenState::isConnected() const
{
    const SeerrAccountProvider *provider = m_environment->seerr.data();
    return provider && provider->session().has_value();
}

QString SeerrSettingsScreenState::accountTitle() const
{
    if (!isConnected())
        return {};
    return m_environment->texts().services()->connectedAs({.username = m_environment->seerr->session()->displayName});
}

QString SeerrSettingsScreenState::methodText() const
{
    if (!isConnected())
        return {};
    // A local account leaves the switch for the translated label; product names stay untranslated.
    switch (m_environment->seerr->session()->method) {
    case SeerrAuthMethod::plex:
        return QStringLiteral("Plex");
    case SeerrAuthMethod::jellyfin:
        return QStringLiteral("Jellyfin");
    case SeerrAuthMethod::emby:
        return QStringLiteral("Emby");
    case SeerrAuthMethod::local:
        break;
    }
    return m_environment->texts().seerr()->email();
}

QString SeerrSettingsScreenState::instanceTitle() const
{
    if (!isConnected())
        return {};
    const QString &label = m_environment->seerr->session()->instanceLabel;
    return label.isEmpty() ? m_environment->texts().seerr()->instance() : label;
}

QString SeerrSettingsScreenState::baseUrl() const
{
    return isConnected() ? m_environment->seerr->session()->baseUrl : QString();
}

void SeerrSettingsScreenState::attachView(QQuickItem *view)
{
    m_view = view;
}

void SeerrSettingsScreenState::followProvider()
{
    m_sections.notify();
    if (isConnected() || m_closing)
        return;
    // Several changes before the next turn yield one closeRequested: the second finds m_closing
    // set and returns.
    m_closing = true;
    // After the current frame, and only while still without a session.
    runInNextTurn([this, life = m_life.token()] {
        if (!life.alive())
            return;
        // Reset before the check, so that if a session has come back meanwhile, a later loss can
        // queue a close again.
        m_closing = false;
        if (!isConnected())
            Q_EMIT closeRequested();
    });
}

void SeerrSettingsScreenState::disconnect()
{
    runDetached(runDisconnect(), QStringLiteral("Seerr: disconnect failed"));
}

QCoro::Task<void> SeerrSettingsScreenState::runDisconnect()
{
    if (!isConnected())
        co_return;
    const i18n::Translations &texts = m_environment->texts();
    ConfirmDialogRequest request;
    request.title = texts.seerr()->disconnectConfirm();
    request.message = texts.seerr()->disconnectConfirmBody();
    request.confirmText = texts.common()->disconnect_();
    request.isDestructive = true;
    bool confirmed = false;
    if (m_environment->confirm) {
        confirmed = co_await m_life.guard(m_environment->confirm(std::move(request)));
    } else {
        // With nothing to open the dialog from there can be no yes, so the account stays
        // connected.
        if (!m_view)
            co_return;
        confirmed = co_await m_life.guard(showConfirmDialog(m_view, texts, std::move(request)));
    }
    // Read again after the wait, because the provider may have gone while the question was open.
    SeerrAccountProvider *provider = m_environment->seerr.data();
    if (!confirmed || !provider)
        co_return;
    co_await provider->disconnect();
}

} // namespace zorvan
