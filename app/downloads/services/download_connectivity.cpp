/*
 * Answers questions about the current connection from a replaceable network source, read at call
 * time. A counter rises with each source replacement and each change signal, and leaves as the
 * generation of a snapshot. The diagnostics pull snapshots through a callback that captures this
 * object, so the destructor undoes that binding through dispose().
 */
#include "app/downloads/services/download_connectivity.h"

#include "app/downloads/services/download_progress_book.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/downloads/services/offline_mode_provider.h"

namespace zorvan {

namespace {

// The activity source id of the downloads with the diagnostics.
constexpr int kConnectivityActivitySourceId = 1;

} // namespace

DownloadConnectivity::DownloadConnectivity(const DownloadProgressBook &progress,
                                           std::function<DownloadManagerService *()> engine)
    : m_progress(progress), m_engine(std::move(engine))
{}

DownloadConnectivity::~DownloadConnectivity()
{
    dispose();
}

void DownloadConnectivity::setSource(OfflineModeProvider *source)
{
    if (source == m_source)
        return;
    // The old connection goes before the pointer changes, so a replaced source no longer raises
    // the counter.
    QObject::disconnect(m_sourceConnection);
    m_source = source;
    if (source)
        m_sourceConnection =
                QObject::connect(source, &OfflineModeProvider::changed, [this] { m_networkStateChanges += 1; });
    m_networkStateChanges += 1;
}

bool DownloadConnectivity::isOffline() const
{
    return m_source && m_source->isOffline();
}

QStringList DownloadConnectivity::linkKinds() const
{
    return m_source ? m_source->connectivity() : QStringList();
}

bool DownloadConnectivity::blocksDownloadsOnCellularNow() const
{
    DownloadManagerService *engine = m_engine ? m_engine() : nullptr;
    // Without an engine or a source the answer is false: nothing is blocked.
    return engine && m_source && engine->shouldBlockDownloadOnCellularWith(m_source->connectivity());
}

DownloadActivitySnapshot DownloadConnectivity::activitySnapshot() const
{
    // Without a source, `online` stays as activityCounts() set it.
    DownloadActivitySnapshot snapshot = m_progress.activityCounts();
    if (m_source)
        snapshot.online = !isOffline();
    snapshot.sourceGeneration = m_networkStateChanges;
    return snapshot;
}

void DownloadConnectivity::bindDiagnostics(BackgroundWorkDiagnosticsService *diagnostics)
{
    if (m_diagnostics == diagnostics)
        return;
    if (m_diagnostics)
        m_diagnostics->unbindActivitySource(kConnectivityActivitySourceId);
    m_diagnostics = diagnostics;
    if (m_diagnostics)
        m_diagnostics->bindActivitySource(kConnectivityActivitySourceId, [this] { return activitySnapshot(); });
}

void DownloadConnectivity::dispose()
{
    // A second call, such as the destructor's after an explicit one, returns early here and finds
    // nothing left to disconnect.
    bindDiagnostics(nullptr);
    QObject::disconnect(m_sourceConnection);
}

} // namespace zorvan
