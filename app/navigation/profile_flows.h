#pragma once

#include "app/profiles/profile.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>

namespace zorvan {

// The profile flows a screen of another layer starts from its own page: a
// switch with its PIN dialog and error messages, and signing out of every
// profile. The profile screens provide them on the application's engine.
class ProfileFlows : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Checks the PIN, activates and rebinds `profile`, with the dialogs and
    // messages over `from`; true when it is active now.
    virtual QCoro::Task<bool> switchProfileFrom(QQuickItem *from, Profile profile) = 0;
    // The profile picker in its in-app form (Back returns).
    virtual void openProfilePicker(QQuickItem *from) = 0;
    // Ends the signed-in state of every profile and shows the sign-in screen.
    virtual QCoro::Task<void> logoutFrom(QQuickItem *from) = 0;

    // The flows of the engine `from` belongs to; null outside the application.
    static ProfileFlows *of(QQuickItem *from)
    {
        QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
        const int type = engine ? qmlTypeId("Zorvan", 1, 0, "ProfileScreens") : -1;
        return type >= 0 ? qobject_cast<ProfileFlows *>(engine->singletonInstance<QObject *>(type)) : nullptr;
    }
};

} // namespace zorvan
