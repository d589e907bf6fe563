#pragma once

#include "app/downloads/screens/sync_rules_screen.h"
#include "app/navigation/view_handle.h"
#include "app/screens/context_download_dialogs.h"
#include "app/utils/base_notifier.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace zorvan {

class AppContext;

// The sync rules screen's environment in the running application: the rules
// of the context's DownloadProvider and its metadata, the servers as the
// multi-server manager and provider know them, the stored connections, and
// the rule dialogs over `view` (the screen the page was opened from, whose
// navigator holds the page). UI thread only.
class ContextSyncRulesScreenEnvironment final : public SyncRulesScreenEnvironment
{
public:
    // `dialogHost` replaces the Quick dialogs over `view` (tests script it).
    ContextSyncRulesScreenEnvironment(AppContext &context, QQuickItem *view,
                                      std::shared_ptr<DownloadDialogHost> dialogHost = nullptr);
    ~ContextSyncRulesScreenEnvironment() override;
    ContextSyncRulesScreenEnvironment(const ContextSyncRulesScreenEnvironment &) = delete;
    ContextSyncRulesScreenEnvironment &operator=(const ContextSyncRulesScreenEnvironment &) = delete;

    DownloadRequests &downloads() override { return *m_downloads; }
    DownloadDialogHost &dialogs() override { return *m_dialogs; }
    std::optional<MediaItem> resolvedMetadata(const QString &globalKey) const override;
    QString registeredServerName(const QString &serverId) const override;
    bool hasAuthError(const QString &serverId) const override;
    bool isServerVisible(const QString &serverId) const override;
    bool isServerOnline(const QString &serverId) const override;
    QList<Connection> storedConnections() const override { return m_connections; }
    bool isKeyboardMode() const override { return m_view.isKeyboardMode(); }
    void setChangeListener(std::function<void()> listener) override;

private:
    void stopListening();

    AppContext &m_context;
    ViewHandle m_view;
    std::shared_ptr<DownloadDialogHost> m_dialogs;
    std::shared_ptr<DownloadRequests> m_downloads;
    // Empty until the stored connections were first read.
    QList<Connection> m_connections;
    std::function<void()> m_listener;
    QMetaObject::Connection m_downloadChanges;
    QMetaObject::Connection m_serverChanges;
    std::optional<NotifierSubscription> m_connectionChanges;
};

} // namespace zorvan
