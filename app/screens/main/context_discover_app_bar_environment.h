#pragma once

#include "app/screens/discover_app_bar.h"

#include <QPointer>
#include <QQuickItem>

namespace zorvan {

class AppContext;
class CompanionRemoteProvider;
class RootNavigation;

// The home bar's environment in the running application: the context's
// active-profile and multi-server providers, the watch-together page by its
// route, the session's companion remote (its host dialog, or the remote
// page, by route), the main screen's settings opening, and the profile
// screens' switch, picker and log-out over the home screen's view.
class ContextDiscoverAppBarEnvironment final : public DiscoverAppBarEnvironment
{
    Q_OBJECT
public:
    explicit ContextDiscoverAppBarEnvironment(AppContext &context, QObject *parent = nullptr);

    void setView(QQuickItem *view);

    std::optional<Profile> activeProfile() const override;
    QList<Profile> profiles() const override;
    std::optional<QString> avatarUrlFor(const QString &profileId) const override;
    bool hasOnlinePlexServers() const override;
    QObject *servers() const override;
    bool offersCompanionRemote() const override;
    bool isCompanionRemoteConnected() const override;
    void openCompanionRemote(bool sideNavigation) override;
    void openWatchTogether() override;
    void openProfilePicker() override;
    void openSettings() override;
    QCoro::Task<bool> switchProfile(Profile profile) override;
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmText, bool destructive) override;
    QCoro::Task<void> logout() override;
    void showErrorSnackBar(const QString &message) override;
    bool isMounted() const override;

private:
    CompanionRemoteProvider *companionRemote() const;
    void followCompanionRemote();

    AppContext &m_context;
    QPointer<QQuickItem> m_view;
    bool m_hadOnlinePlex = false;
    QPointer<RootNavigation> m_navigation;
    QPointer<CompanionRemoteProvider> m_companionRemote;
    QMetaObject::Connection m_companionRemoteChanges;
    bool m_companionRemoteConnected = false;
};

} // namespace zorvan
