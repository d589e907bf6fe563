#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/i18n/translations.h"
#include "app/services/servers/multi_server_provider.h"

namespace zorvan {

// The banner that says the sign-in of one or more servers has expired: empty
// (no height) when none has, the server's name for one, the count for
// several. "Sign in again" opens the add-connection chooser (AuthErrorBanner.qml).
class AuthErrorBannerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::MultiServerProvider *provider READ provider WRITE setProvider NOTIFY changed)
    Q_PROPERTY(zorvan::i18n::Translations *texts READ texts WRITE setTexts NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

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
    void changed();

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

// The dialog's actions: copy puts the full address on the clipboard.
class PendingAuthDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(QString displayUrl READ displayUrl WRITE setDisplayUrl NOTIFY changed)
    Q_PROPERTY(QString urlDisplayText READ urlDisplayText NOTIFY changed)

public:
    explicit PendingAuthDialogState(QObject *parent = nullptr);

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString displayUrl() const { return m_displayUrl; }
    void setDisplayUrl(const QString &displayUrl);
    QString urlDisplayText() const { return pendingAuthDisplayUrl(m_url, m_displayUrl); }

    // Puts `url` (never the shortened text) on the system clipboard and,
    // while `context` is shown, says so in a snack bar with `copiedText`.
    Q_INVOKABLE void copyUrl(QQuickItem *context, const QString &copiedText);
    // Opens `url` in the external browser.
    Q_INVOKABLE void open();
    // The wide form (at least 600 wide) and the QR code's side for a window.
    Q_INVOKABLE static bool isWideLayout(qreal windowWidth) { return windowWidth >= 600; }
    Q_INVOKABLE static int qrSide(qreal windowWidth, qreal windowHeight);

Q_SIGNALS:
    void changed();

private:
    QString m_url;
    QString m_displayUrl;
};

} // namespace zorvan
