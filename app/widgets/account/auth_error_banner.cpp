/*
 * Builds the banner message about servers whose session expired, and backs the dialog that shows a
 * sign-in address, copies it, opens it and sizes its QR code. The banner recomputes its message
 * when the provider reports a change or when the provider or the texts are replaced, and signals
 * only a real difference. Opening runs from the dialog state through its SignInPageLauncher to
 * openSignInPage.
 */
#include "app/widgets/account/auth_error_banner.h"

#include "app/services/servers/multi_server_provider.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/update_notice.h"
#include "app/widgets/snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>

namespace zorvan {

AuthErrorBannerState::AuthErrorBannerState(QObject *parent) : QObject(parent) {}

AuthErrorBannerState::AuthErrorBannerState(MultiServerProvider &provider, i18n::Translations &texts, QObject *parent)
    : QObject(parent)
{
    // Stored before setProvider, whose refresh then builds the first message with both parts in
    // place.
    m_texts = &texts;
    setProvider(&provider);
}

void AuthErrorBannerState::setProvider(MultiServerProvider *provider)
{
    if (provider == m_provider)
        return;
    // Without this the previous provider's changes would go on triggering refresh; on the first
    // call there is no connection yet and nothing happens.
    disconnect(m_connection);
    m_provider = provider;
    if (m_provider)
        m_connection = connect(m_provider, &MultiServerProvider::changed, this, &AuthErrorBannerState::refresh);
    // Refreshed before the signal, so a listener to providerChanged already reads the new
    // provider's message.
    refresh();
    Q_EMIT providerChanged();
}

void AuthErrorBannerState::setTexts(i18n::Translations *texts)
{
    if (texts == m_texts)
        return;
    m_texts = texts;
    refresh();
    Q_EMIT textsChanged();
}

void AuthErrorBannerState::refresh()
{
    // Stays empty without a provider, without texts or with no affected server. One server is
    // named; three give only the count 3.
    QString message;
    if (m_provider && m_texts) {
        const QList<AuthErrorServer> servers = m_provider->authErrorServers();
        if (servers.size() == 1)
            message = m_texts->connections()->sessionExpiredOne({.name = servers.front().displayName});
        else if (servers.size() > 1)
            message = m_texts->connections()->sessionExpiredMany({.count = int(servers.size())});
    }
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

QString pendingAuthDisplayUrl(const QString &url, const QString &displayUrl)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    // The display address wins when there is one. Only the shown text is shortened, so a path
    // "/link//" appears as "/link" while m_url keeps its full form.
    QString text = displayUrl.isEmpty() ? url : displayUrl;
    text.remove(scheme);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

PendingAuthDialogState::PendingAuthDialogState(QObject *parent) : QObject(parent) {}

void PendingAuthDialogState::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
    // The shown text is derived from both addresses, so each of the two setters has to announce
    // it.
    Q_EMIT urlDisplayTextChanged();
}

void PendingAuthDialogState::setDisplayUrl(const QString &displayUrl)
{
    if (displayUrl == m_displayUrl)
        return;
    m_displayUrl = displayUrl;
    Q_EMIT displayUrlChanged();
    Q_EMIT urlDisplayTextChanged();
}

void PendingAuthDialogState::copyUrl(QQuickItem *context, const QString &copiedText)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_url);
    // The notice needs a visible item to appear on; the copy above is made either way.
    if (context && context->isVisible())
        showAppSnackBar(context, copiedText);
}

void PendingAuthDialogState::setLauncher(SignInPageLauncher *launcher)
{
    if (launcher == m_launcher)
        return;
    m_launcher = launcher;
    Q_EMIT launcherChanged();
}

bool PendingAuthDialogState::open()
{
    if (!m_launcher) {
        appLogger(lcTrackers()).warning(QStringLiteral("Sign-in page not opened: no browser launcher"));
        return false;
    }
    return m_launcher->open(m_url);
}

bool openSignInPage(UrlLauncher &launcher, const QUrl &url)
{
    return launchHttpsAddress(launcher, url, lcTrackers(), QStringLiteral("Sign-in page"));
}

SignInPageLauncher::SignInPageLauncher(UrlLauncher &launcher, QObject *parent) : QObject(parent), m_launcher(launcher)
{}

bool SignInPageLauncher::open(const QString &url)
{
    // Strict parsing leaves a malformed address invalid instead of quietly correcting it into a
    // different one.
    return openSignInPage(m_launcher, QUrl(url, QUrl::StrictMode));
}

int PendingAuthDialogState::qrSide(qreal windowWidth, qreal windowHeight)
{
    return pendingAuthLayout(windowWidth, windowHeight).qrSide;
}

PendingAuthLayout pendingAuthLayout(qreal windowWidth, qreal windowHeight)
{
    // A wide window sizes the code by its height: 400 gives 180, 300 gives 135 and is raised to
    // 160, 600 gives 270 and is cut to 220.
    if (windowWidth >= 600)
        return {.wide = true, .qrSide = int(std::clamp(0.45 * windowHeight, 160.0, 220.0))};
    // Below 600 the width decides: 320 gives 160, 280 gives 120 and is raised to 140, and from 360
    // on it stays at 200.
    return {.wide = false, .qrSide = int(std::clamp(windowWidth - 160.0, 140.0, 200.0))};
}

} // namespace zorvan
