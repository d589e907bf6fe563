#pragma once

#include "app/seerr/screens/seerr_screens.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"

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
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY accountChanged)
    Q_PROPERTY(QString methodText READ methodText NOTIFY accountChanged)
    Q_PROPERTY(QString instanceTitle READ instanceTitle NOTIFY instanceChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY instanceChanged)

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
    // Each change of the provider tells these when their values differ.
    void connectedChanged();
    void accountChanged();
    void instanceChanged();
    // No session any more: the page closes.
    void closeRequested();

private:
    void followProvider();

    SeerrScreensEnvironmentPtr m_environment;
    QPointer<QQuickItem> m_view;
    bool m_closing = false;
    QVariantList connectedSection() const { return {isConnected()}; }
    QVariantList accountSection() const { return {accountTitle(), methodText()}; }
    QVariantList instanceSection() const { return {instanceTitle(), baseUrl()}; }
    NotifySections<SeerrSettingsScreenState> m_sections{
            *this,
            {{&SeerrSettingsScreenState::connectedSection, &SeerrSettingsScreenState::connectedChanged},
             {&SeerrSettingsScreenState::accountSection, &SeerrSettingsScreenState::accountChanged},
             {&SeerrSettingsScreenState::instanceSection, &SeerrSettingsScreenState::instanceChanged}}};
    LifeGuard m_life;
};

} // namespace zorvan
