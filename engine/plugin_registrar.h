#pragma once

#include "engine/binary_messenger.h"
#include "engine/export.h"

#include <QString>

#include <memory>
#include <vector>

class QQuickView;

namespace engine {

// A native plug-in object. The registrar keeps it alive until the engine shuts down.
class ENGINE_EXPORT Plugin
{
public:
    virtual ~Plugin();
};

// What one named plug-in gets from the engine: the platform end of the
// messenger, the view it draws next to, and a place to keep its objects alive.
// The engine host makes one per plug-in name and destroys them at shutdown, in
// the reverse order of their creation, before the view and the messenger.
class ENGINE_EXPORT PluginRegistrar
{
public:
    PluginRegistrar(QString pluginName, BinaryMessenger messenger, QQuickView *view = nullptr);
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    const QString &pluginName() const { return m_name; }
    const BinaryMessenger &messenger() const { return m_messenger; }
    // The engine's view; nullptr when the registrar has none (tests).
    QQuickView *view() const { return m_view; }

    // Keeps `plugin` alive as long as the registrar. Plug-ins are destroyed in
    // the reverse order of adding.
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    QString m_name;
    BinaryMessenger m_messenger;
    QQuickView *m_view;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

} // namespace engine
