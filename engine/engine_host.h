#pragma once

#include <QStringList>
#include <functional>
#include <memory>

class QGuiApplication;
class QQmlEngine;
class QQuickView;

namespace engine {

// Hosts the UI engine: the Qt GUI application, the QML engine and the view the
// application module draws into. The runner creates one per process; the app
// module's entry receives it and sets the root of the view.
class EngineHost {
public:
    // Called once the engine exists, with the command-line arguments the process
    // was given (the program name removed). Returns a process exit code when the
    // entry could not start, or 0.
    using AppEntry = std::function<int(EngineHost &, const QStringList &args)>;

    EngineHost(int &argc, char **argv);
    ~EngineHost();
    EngineHost(const EngineHost &) = delete;
    EngineHost &operator=(const EngineHost &) = delete;

    QGuiApplication &application() const;
    QQmlEngine &qmlEngine() const;
    QQuickView &view() const;
    const QStringList &arguments() const { return m_arguments; }

    // Runs the app module's entry against this engine.
    int startApp(const AppEntry &entry);
    // Enters the event loop until the last window closes.
    int exec();

private:
    std::unique_ptr<QGuiApplication> m_app;
    std::unique_ptr<QQuickView> m_view;
    QStringList m_arguments;
};

} // namespace engine
