/*
 * Runs the type-erased half of opening a page by name: it checks the name and the argument's type
 * against the table and then awaits the registered function, and it finds that table from an
 * item's QML engine.
 */
#include "app/navigation/screen_routes.h"

#include "app/navigation/root_navigation.h"
#include "app/utils/errors.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace zorvan {

QCoro::Task<QVariant> ScreenRoutes::openErased(const QString &name, AppContext &app, QQuickItem *from,
                                               std::any argument) const
{
    const auto found = m_pages.constFind(name);
    if (found == m_pages.cend())
        throw StateError(QStringLiteral("No page is registered as \"%1\"").arg(name));
    if (argument.type() != *found->argument)
        throw StateError(QStringLiteral("The page \"%1\" was opened with an argument of another type").arg(name));
    co_return co_await found->open(app, from, std::move(argument));
}

ScreenRoutes *screenRoutesOf(QQuickItem *from)
{
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    RootNavigation *root = engine ? RootNavigation::create(engine, nullptr) : nullptr;
    return root ? &root->screenRoutes() : nullptr;
}

QCoro::Task<QVariant> failedScreenRoute(QString name)
{
    throw StateError(QStringLiteral("No application to open the page \"%1\" in").arg(name));
    // Not reached, but the `co_return` makes this function a coroutine, so the error arrives
    // through the returned task and not at the call.
    co_return {};
}

} // namespace zorvan
