#pragma once

#include "app/services/diagnostics/background_work_diagnostics.h"

#include <QMetaObject>
#include <QStringList>

#include <functional>

namespace zorvan {

class DownloadManagerService;
class DownloadProgressBook;
class OfflineModeProvider;

// The network side of the downloads state: the offline source it follows
// (whether the application is offline, the current link kinds), the cellular
// refusal of new downloads and the activity it publishes to the diagnostics,
// with the number of network state changes seen. The progress book and the
// engine getter are given by the downloads provider that owns it; the source
// and the diagnostics must outlive it or be unset first. UI thread only.
class DownloadConnectivity
{
public:
    DownloadConnectivity(const DownloadProgressBook &progress, std::function<DownloadManagerService *()> engine);
    ~DownloadConnectivity();
    DownloadConnectivity(const DownloadConnectivity &) = delete;
    DownloadConnectivity &operator=(const DownloadConnectivity &) = delete;

    // Follows `source` (null: none); each new source is a network state change.
    void setSource(OfflineModeProvider *source);
    OfflineModeProvider *source() const { return m_source; }
    bool isOffline() const;
    // The current link kinds as the source last read them; none without one.
    QStringList linkKinds() const;
    // Whether a queue request would be refused on the connection as last
    // read: "download_on_wifi_only" is on and the links are mobile only.
    bool blocksDownloadsOnCellularNow() const;

    // Over every download of the device, with the network state.
    DownloadActivitySnapshot activitySnapshot() const;
    // Publishes activitySnapshot() to the diagnostics (null: none).
    void bindDiagnostics(BackgroundWorkDiagnosticsService *diagnostics);

    // Unbinds the diagnostics and stops following the source.
    void dispose();

private:
    const DownloadProgressBook &m_progress;
    std::function<DownloadManagerService *()> m_engine;
    OfflineModeProvider *m_source = nullptr;
    QMetaObject::Connection m_sourceConnection;
    // One more at each change of the offline source.
    int m_networkStateChanges = 0;
    BackgroundWorkDiagnosticsService *m_diagnostics = nullptr;
};

} // namespace zorvan
