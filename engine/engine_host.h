#pragma once

#include "engine/binary_messenger.h"
#include "engine/export.h"
#include "engine/plugin_registrar.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QGuiApplication;
class QQmlEngine;
class QQuickView;

namespace engine {

// Hosts the UI engine: the Qt GUI application, the QML engine and the view the
// application module draws into, the messenger between the native side and the
// application, and the plug-in registrars. The runner creates one per process;
// the app module's entry receives it and sets the root of the view.
class ENGINE_EXPORT EngineHost
{
public:
    // Called once the engine exists, with the command-line arguments the process
    // was given (the program name removed). Returns a process exit code when the
    // entry could not start, or 0.
    using AppEntry = std::function<int(EngineHost &, const QStringList &args)>;

    // Creates the GUI application, or uses the one that already exists (tests).
    EngineHost(int &argc, char **argv);
    // Shuts down in order: plug-ins (newest registrar first), view, messenger,
    // then the application object when the host created it.
    ~EngineHost();
    EngineHost(const EngineHost &) = delete;
    EngineHost &operator=(const EngineHost &) = delete;

    QGuiApplication &application() const;
    QQmlEngine &qmlEngine() const;
    QQuickView &view() const;
    const QStringList &arguments() const { return m_arguments; }

    // The messenger's platform end (runner and plug-ins) and application end.
    const BinaryMessenger &messenger() const;
    const BinaryMessenger &appMessenger() const;

    // The registrar of the named plug-in, made on first request.
    PluginRegistrar &registrarForPlugin(const QString &pluginName);
    // The registrar of that name if one was made, else nullptr.
    PluginRegistrar *findRegistrar(const QString &pluginName) const;

    // Runs the app module's entry against this engine.
    int startApp(const AppEntry &entry);
    // Enters the event loop until the last window closes.
    int exec();

private:
    std::unique_ptr<QGuiApplication> m_ownApp;
    QGuiApplication *m_app = nullptr;
    std::unique_ptr<MessengerPair> m_messenger;
    std::unique_ptr<QQuickView> m_view;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
    QStringList m_arguments;
};

// Lets the jobs still on Qt's global thread pool finish and the event loop
// deliver what they posted back (a body decoded off the UI thread resumes the
// coroutine awaiting it), round after round while there is any, so nothing is
// left suspended when the process ends. Called once the event loop has
// returned, on the thread of the application object.
ENGINE_EXPORT void finishPendingWork();

} // namespace engine
