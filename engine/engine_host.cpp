#include "engine/engine_host.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QThreadPool>

namespace engine {

EngineHost::EngineHost(int &argc, char **argv)
{
    if (auto *existing = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_app = existing;
    } else {
        m_ownApp = std::make_unique<QGuiApplication>(argc, argv);
        m_app = m_ownApp.get();
    }
    m_arguments = m_app->arguments();
    if (!m_arguments.isEmpty())
        m_arguments.removeFirst();
    m_messenger = std::make_unique<MessengerPair>();
    m_view = std::make_unique<QQuickView>();
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
}

EngineHost::~EngineHost()
{
    while (!m_registrars.empty())
        m_registrars.pop_back();
    m_view.reset();
    m_messenger.reset();
    m_ownApp.reset();
}

QGuiApplication &EngineHost::application() const
{
    return *m_app;
}
QQmlEngine &EngineHost::qmlEngine() const
{
    return *m_view->engine();
}
QQuickView &EngineHost::view() const
{
    return *m_view;
}
const BinaryMessenger &EngineHost::messenger() const
{
    return m_messenger->platform();
}
const BinaryMessenger &EngineHost::appMessenger() const
{
    return m_messenger->app();
}

PluginRegistrar &EngineHost::registrarForPlugin(const QString &pluginName)
{
    if (PluginRegistrar *existing = findRegistrar(pluginName))
        return *existing;
    m_registrars.push_back(std::make_unique<PluginRegistrar>(pluginName, messenger(), m_view.get()));
    return *m_registrars.back();
}

PluginRegistrar *EngineHost::findRegistrar(const QString &pluginName) const
{
    for (const auto &r : m_registrars)
        if (r->pluginName() == pluginName)
            return r.get();
    return nullptr;
}

int EngineHost::startApp(const AppEntry &entry)
{
    return entry ? entry(*this, m_arguments) : 0;
}

int EngineHost::exec()
{
    return m_app->exec();
}

void finishPendingWork()
{
    // What resumes may hand the pool more work; a bound keeps a loop that
    // never runs dry (a repeating timer) from holding the exit.
    constexpr int kRounds = 100;
    QAbstractEventDispatcher *events = QAbstractEventDispatcher::instance();
    for (int round = 0; round < kRounds; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        const bool delivered = events && events->processEvents(QEventLoop::AllEvents);
        if (!delivered && QThreadPool::globalInstance()->activeThreadCount() == 0)
            return;
    }
}

} // namespace engine
