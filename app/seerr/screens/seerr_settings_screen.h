#pragma once

#include "app/seerr/screens/seerr_screens.h"
#include "app/utils/async/life_guard.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The state of the page of a connected Seerr account: who is signed in, by
// which method, to which instance, and Disconnect (after a confirmation). It
// follows the account provider and asks to close, after the current frame,
// once the profile has no session (a disconnect, or the server refused the
// session for good). UI thread only.
class SeerrSettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the services screen")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool connected READ isConnected NOTIFY accountChanged)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY accountChanged)
    Q_PROPERTY(QString methodText READ methodText NOTIFY accountChanged)
    Q_PROPERTY(QString instanceTitle READ instanceTitle NOTIFY accountChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY accountChanged)

public:
    explicit SeerrSettingsScreenState(SeerrScreensEnvironmentPtr environment, QObject *parent = nullptr);
    ~SeerrSettingsScreenState() override;

    // "Seerr".
    QString title() const;
    bool isConnected() const;
    // "Connected as @" and the display name.
    QString accountTitle() const;
    // "Plex", "Jellyfin", "Emby", or "Email" for a local account.
    QString methodText() const;
    // The instance's label, or "Instance" without one.
    QString instanceTitle() const;
    QString baseUrl() const;

    // The page that draws the screen; the confirmation opens from it.
    Q_INVOKABLE void attachView(QQuickItem *view);
    // "Disconnect": asks first; only a yes disconnects.
    Q_INVOKABLE void disconnect();
    QCoro::Task<void> runDisconnect();

Q_SIGNALS:
    void accountChanged();
    // No session any more: the page closes.
    void closeRequested();

private:
    void followProvider();

    SeerrScreensEnvironmentPtr m_environment;
    QPointer<QQuickItem> m_view;
    bool m_closing = false;
    LifeGuard m_life;
};

} // namespace zorvan
