#include "engine/engine_host.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>

namespace engine {

EngineHost::EngineHost(int &argc, char **argv)
    : m_app(std::make_unique<QGuiApplication>(argc, argv))
{
    m_arguments = m_app->arguments();
    if (!m_arguments.isEmpty())
        m_arguments.removeFirst();
    m_view = std::make_unique<QQuickView>();
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
}

EngineHost::~EngineHost()
{
    m_view.reset();
    m_app.reset();
}

QGuiApplication &EngineHost::application() const { return *m_app; }
QQmlEngine &EngineHost::qmlEngine() const { return *m_view->engine(); }
QQuickView &EngineHost::view() const { return *m_view; }

int EngineHost::startApp(const AppEntry &entry)
{
    return entry ? entry(*this, m_arguments) : 0;
}

int EngineHost::exec() { return m_app->exec(); }

} // namespace engine
