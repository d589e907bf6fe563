/*
 * Stores, per QML engine, a table from class to object in a QObject parented to that engine, so
 * the table is destroyed with it. The providing side must fill the table before QML first asks for
 * the singleton.
 */
#include "app/utils/qml_singletons.h"

#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QHash>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace zorvan {

namespace {

// Lives as a child of its engine.
class EngineSingletonRegistry final : public QObject
{
public:
    using QObject::QObject;
    // A destroyed object reads as null here, so find() then reports it as if none had been
    // provided.
    QHash<const QMetaObject *, QPointer<QObject>> objects;
};

EngineSingletonRegistry *registryOf(QObject *engine, bool create)
{
    auto *registry = engine->findChild<EngineSingletonRegistry *>(QString(), Qt::FindDirectChildrenOnly);
    if (!registry && create)
        registry = new EngineSingletonRegistry(engine);
    return registry;
}

} // namespace

void QmlSingletons::provide(QQmlEngine &engine, QObject &object)
{
    // Without this the engine's garbage collector could claim an object that has no parent.
    QJSEngine::setObjectOwnership(&object, QJSEngine::CppOwnership);
    // The key is the object's runtime class, so an instance of a subclass is not found under its
    // base. Providing the same class again replaces the entry.
    registryOf(&engine, true)->objects.insert(object.metaObject(), &object);
}

QObject *QmlSingletons::find(QJSEngine *engine, const QMetaObject &type)
{
    EngineSingletonRegistry *registry = engine ? registryOf(engine, false) : nullptr;
    QObject *object = registry ? registry->objects.value(&type).data() : nullptr;
    if (!object)
        appLogger(lcCore()).error(
                QStringLiteral("No %1 was provided to this QML engine").arg(QLatin1String(type.className())));
    return object;
}

} // namespace zorvan
