#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/i18n/translations.h"
#include "app/services/servers/multi_server_provider.h"

namespace zorvan {

class UrlLauncher;

// The banner that says the sign-in of one or more servers has expired: empty
// (no height) when none has, the server's name for one, the count for
// several. "Sign in again" opens the add-connection chooser (AuthErrorBanner.qml).
class AuthErrorBannerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::MultiServerProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(zorvan::i18n::Translations *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY messageChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    explicit AuthErrorBannerState(QObject *parent = nullptr);
    AuthErrorBannerState(MultiServerProvider &provider, i18n::Translations &texts, QObject *parent = nullptr);

    MultiServerProvider *provider() const { return m_provider; }
    void setProvider(MultiServerProvider *provider);
    i18n::Translations *texts() const { return m_texts; }
    void setTexts(i18n::Translations *texts);
    bool shown() const { return !m_message.isEmpty(); }
    QString message() const { return m_message; }

Q_SIGNALS:
    void providerChanged();
    void textsChanged();
    // The message, and with it whether the banner shows.
    void messageChanged();

private:
    void refresh();

    QPointer<MultiServerProvider> m_provider;
    QPointer<i18n::Translations> m_texts;
    QString m_message;
    QMetaObject::Connection m_connection;
};

// The sign-in address as a pending-authorisation dialog shows it: without one
// leading "http://" or "https://" and without trailing slashes.
QString pendingAuthDisplayUrl(const QString &url, const QString &displayUrl = {});

// The side of a pending-authorisation dialog's QR code for a window size.
struct PendingAuthLayout
{
    bool wide = false;
    int qrSide = 0;
};
PendingAuthLayout pendingAuthLayout(qreal windowWidth, qreal windowHeight);

// Opens a sign-in page that came from a service's or a relay's answer in the
// external browser through `launcher`, only when it is an https address with
// a host; any other is refused with a log line. True when it was handed on
// and the launcher opened it.
bool openSignInPage(UrlLauncher &launcher, const QUrl &url);

// The way a sign-in dialog's open button reaches the application's URL
// launcher, made by the screen that shows the dialog (which keeps the
// launcher alive meanwhile).
class SignInPageLauncher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that shows a sign-in dialog")

public:
    SignInPageLauncher(UrlLauncher &launcher, QObject *parent = nullptr);
    // openSignInPage.
    Q_INVOKABLE bool open(const QString &url);

private:
    UrlLauncher &m_launcher;
};

// The dialog's actions: copy puts the full address on the clipboard, open
// hands an https address to the sign-in page launcher.
class PendingAuthDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString displayUrl READ displayUrl WRITE setDisplayUrl NOTIFY displayUrlChanged)
    // Told with either address.
    Q_PROPERTY(QString urlDisplayText READ urlDisplayText NOTIFY urlDisplayTextChanged)
    Q_PROPERTY(zorvan::SignInPageLauncher *launcher READ launcher WRITE setLauncher NOTIFY launcherChanged)

public:
    explicit PendingAuthDialogState(QObject *parent = nullptr);

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString displayUrl() const { return m_displayUrl; }
    void setDisplayUrl(const QString &displayUrl);
    QString urlDisplayText() const { return pendingAuthDisplayUrl(m_url, m_displayUrl); }
    SignInPageLauncher *launcher() const { return m_launcher; }
    void setLauncher(SignInPageLauncher *launcher);

    // Puts `url` (never the shortened text) on the system clipboard and,
    // while `context` is shown, says so in a snack bar with `copiedText`.
    Q_INVOKABLE void copyUrl(QQuickItem *context, const QString &copiedText);
    // Opens `url` in the external browser through the launcher when it is an
    // https address; refused (logged) otherwise and without a launcher. The
    // dialog stays as it is either way, its QR code shown.
    Q_INVOKABLE bool open();
    // The wide form (at least 600 wide) and the QR code's side for a window.
    Q_INVOKABLE static bool isWideLayout(qreal windowWidth) { return windowWidth >= 600; }
    Q_INVOKABLE static int qrSide(qreal windowWidth, qreal windowHeight);

Q_SIGNALS:
    void urlChanged();
    void displayUrlChanged();
    void urlDisplayTextChanged();
    void launcherChanged();

private:
    QString m_url;
    QString m_displayUrl;
    QPointer<SignInPageLauncher> m_launcher;
};

} // namespace zorvan
