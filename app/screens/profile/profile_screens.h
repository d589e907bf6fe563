#pragma once

#include "app/navigation/profile_flows.h"
#include "app/profiles/profile.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QJSValue>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zorvan {

class AppContext;
class Navigator;

// The profile screens over a running application's context, each pushed on
// the navigator nearest `from` and completed when it is closed. Screens of
// other features (the add-connection chooser, the Jellyfin connection editor)
// are opened by their QML type name.

// The profile switch screen to manage profiles (tiles with Manage, Delete and
// Sign out; back returns).
QCoro::Task<void> showManageProfilesScreen(AppContext &context, QQuickItem *from);
// The detail screen of `profile`.
QCoro::Task<void> showProfileDetailScreen(AppContext &context, QQuickItem *from, Profile profile);
// The page that creates a local profile; true once one was created.
QCoro::Task<bool> showAddLocalProfileScreen(AppContext &context, QQuickItem *from);
// The page that borrows another profile's connection for `target`; true when
// `popOnBorrow` and a borrow succeeded.
QCoro::Task<bool> showBorrowConnectionScreen(AppContext &context, QQuickItem *from, Profile target, bool popOnBorrow);

// Pushes a page of QML type `typeName` of the module with `properties` on
// `navigator` and gives its result; null (and a warning) when the type cannot
// be made.
QCoro::Task<QVariant> pushPageByTypeName(Navigator &navigator, QString typeName, QVariantMap properties);

// The profile screens' way in from QML: screens of other features reach them
// as the singleton ProfileScreens. The application root provides it on the
// engine over its context.
class ProfileScreens : public ProfileFlows
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    ProfileScreens(AppContext &context, QObject *parent);

    // The borrow page for the profile `profileId` over the navigator nearest
    // `from`; `done` (when callable) gets true once a borrow closed a page
    // opened with `popOnBorrow`, else false.
    Q_INVOKABLE void openBorrowConnection(QQuickItem *from, const QString &profileId, bool popOnBorrow,
                                          const QJSValue &done);
    // The profile switch screen to manage profiles.
    Q_INVOKABLE void openManageProfiles(QQuickItem *from);

    QCoro::Task<bool> switchProfileFrom(QQuickItem *from, Profile profile) override;
    void openProfilePicker(QQuickItem *from) override { openManageProfiles(from); }
    QCoro::Task<void> logoutFrom(QQuickItem *from) override;

    static ProfileScreens *create(QQmlEngine *engine, QJSEngine *);

private:
    QCoro::Task<void> borrow(QPointer<QQuickItem> from, QString profileId, bool popOnBorrow, QJSValue done);

    AppContext &m_context;
    LifeGuard m_life;
};

} // namespace zorvan
