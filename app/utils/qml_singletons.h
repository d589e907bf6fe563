#pragma once

#include <QObject>

#include <type_traits>

class QJSEngine;
class QQmlEngine;

namespace zorvan {

// The objects one QML engine's singletons hand out. Qt builds a QML_SINGLETON
// through its static create(engine) and offers no other way in (6.4 has no
// name-based singleton lookup), so the composition root provides each object
// on the engine it loads the screens with, and each create() takes its own
// from there: no process-wide state, one set per engine. The objects keep C++
// ownership and must outlive the engine's use of them.
class QmlSingletons
{
public:
    QmlSingletons() = delete;

    // Makes `object` the one `create()` of its class hands out on `engine`.
    static void provide(QQmlEngine &engine, QObject &object);
    // The object provided on `engine` for T; null (and an error logged) when
    // none was, which makes the QML engine report the singleton as failed.
    template <typename T>
    static T *take(QJSEngine *engine)
    {
        // Qt 6.4 constructs a default-constructible singleton itself and
        // never calls create(): QML would then talk to a second object.
        static_assert(!std::is_default_constructible_v<T>,
                      "a provided QML singleton must not be default-constructible");
        return static_cast<T *>(find(engine, T::staticMetaObject));
    }

private:
    static QObject *find(QJSEngine *engine, const QMetaObject &type);
};

} // namespace zorvan
