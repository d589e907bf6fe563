/*
 * Keeps the guide's recording marks in step with the servers. A change made by the user is applied
 * to the programmes at once and followed by a detached refresh, which asks each distinct server in
 * turn for its scheduled recordings and its rules' grabs. The keys gather in a local set that
 * replaces the old one only at the end, so the earlier marks stay in use while the reads run.
 * Because the tab can go away during a wait, a life token is checked before work resumes.
 */
#include "app/live_tv/screens/tabs/guide_recording_marks.h"

#include "app/i18n/translations.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/live_tv/core/live_tv_readers.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/live_tv/screens/tabs/guide_tab_state.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// The programme a recording job names, read from its metadata.
std::optional<LiveTvProgram> grabProgram(const MediaGrabOperation &operation, const i18n::Translations *texts)
{
    // A job without an object as metadata, or a call without translations, names no programme and
    // adds no marks.
    if (!operation.metadata || !operation.metadata->is_object() || !texts)
        return std::nullopt;
    // The exception is stopped here so that one unreadable job costs only its own marks and the
    // loop over the others goes on.
    try {
        return liveTvProgramFromJson<Json>(*operation.metadata, nullptr, *texts);
    } catch (...) {
        appLogger(lcLiveTv())
                .debug(QStringLiteral("Unreadable recording job programme"), errorText(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace

void GuideRecordingMarks::handleRecordingStateChanged(const LiveTvProgram &program, bool scheduled)
{
    // The tab is told only when the programme has keys to change; the refresh runs either way.
    if (m_programs.applyRecordingChange(program, scheduled))
        m_tab.programsUpdated();
    runDetached(refreshScheduledRecordingKeys(), QStringLiteral("Refreshing the recording marks failed"));
}

QCoro::Task<void> GuideRecordingMarks::refreshScheduledRecordingKeys()
{
    const GuideTabInputs &inputs = m_tab.inputs();
    if (!m_tab.isMounted() || !inputs.liveTvServers || !inputs.clientForServer)
        co_return;
    // Taken before the first wait, so the token can tell whether the tab has gone while a server
    // was answering.
    const LifeGuard::Token life = m_tab.life().token();
    QSet<QString> keys;
    QSet<QString> seen;
    const QList<LiveTvServerInfo> servers = inputs.liveTvServers();
    for (const LiveTvServerInfo &server : servers) {
        // A server may be listed more than once; its recordings are read once.
        if (seen.contains(server.serverId))
            continue;
        seen.insert(server.serverId);
        // The helper takes a plain reference, so this shared pointer keeps the client alive for
        // the whole wait. The key set likewise stays in this coroutine's frame while the helper
        // fills it.
        const std::shared_ptr<MediaServerClient> client = m_tab.inputs().clientForServer(server.serverId);
        if (!client)
            continue;
        co_await life.guard(addScheduledRecordingKeysForServer(*client, keys, server.serverId, life));
    }
    m_programs.setScheduledRecordingKeys(std::move(keys));
    m_tab.programsUpdated();
}

QCoro::Task<void> GuideRecordingMarks::addScheduledRecordingKeysForServer(MediaServerClient &client,
                                                                          QSet<QString> &keys, QString serverId,
                                                                          LifeGuard::Token current)
{
    // A server whose client offers no DVR support contributes nothing.
    LiveTvDvrSupport *dvr = liveTvDvr(client);
    if (!dvr)
        co_return;
    const i18n::Translations *texts = m_tab.inputs().texts;
    // Used for both reads. The set absorbs a job that appears in each, and the server id is the
    // fallback for metadata that names no server; without one recordingKeysForProgram would return
    // no keys.
    const auto addKeys = [&keys, &serverId, texts](const MediaGrabOperation &operation) {
        if (!isActiveScheduledGrab(operation))
            return;
        if (const std::optional<LiveTvProgram> program = grabProgram(operation, texts))
            keys.unite(recordingKeysForProgram(*program, serverId));
    };
    // Each read has its own try block, so a failure of the first is logged and the rules are still
    // asked for.
    try {
        const QList<MediaGrabOperation> grabs = co_await dvr->fetchScheduledRecordings();
        // Nothing of the caller's may be touched until this check passes: addKeys writes through a
        // reference to the set in the caller's frame.
        if (!current.alive())
            co_return;
        for (const MediaGrabOperation &operation : grabs)
            addKeys(operation);
    } catch (...) {
        if (!current.alive())
            co_return;
        appLogger(lcLiveTv())
                .debug(QStringLiteral("Failed to load scheduled recordings for ") + serverId,
                       errorText(std::current_exception()));
    }
    try {
        const QList<MediaSubscription> rules = co_await dvr->fetchRecordingRules(false);
        if (!current.alive())
            co_return;
        for (const MediaSubscription &rule : rules) {
            for (const MediaGrabOperation &operation : rule.grabOperations)
                addKeys(operation);
        }
    } catch (...) {
        // A failure that arrives after the tab has gone is dropped without a log entry.
        if (!current.alive())
            co_return;
        appLogger(lcLiveTv())
                .debug(QStringLiteral("Failed to load active recording grabs for ") + serverId,
                       errorText(std::current_exception()));
    }
}

} // namespace zorvan
