// Source switching from the controls: another version, preset, server audio
// or subtitle stream through the screen, the follow-up after the server has
// downloaded a subtitle, and the move to a queue item.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/servers/server_connections.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/subtitle_download_follow_up.h"
#include "app/video_controls/video_controls_log.h"
#include "app/widgets/snack_bar.h"

namespace zorvan {

namespace {

using SwitchPlaybackSource = std::function<QCoro::Task<PlaybackSourceChangeOutcome>(PlaybackSourceChange)>;

// The callback is taken by value, so the coroutine keeps its own copy while it is suspended,
// whatever happens to the inputs it came from. An empty one means that switching is unavailable.
QCoro::Task<PlaybackSourceChangeOutcome> switchToDownloadedSubtitle(SwitchPlaybackSource switchSource,
                                                                    PlaybackSourceSubtitleChoice choice)
{
    if (!switchSource)
        co_return PlaybackSourceChangeOutcome::unavailable;
    PlaybackSourceChange change{.newSubtitleChoice = std::move(choice)};
    co_return co_await switchSource(std::move(change));
}

} // namespace

// Awaits the screen's switch and tells the viewer only of a failure. An exception is kept and
// handled after the wait, so success and failure pass the same check that the controls still
// exist.
QCoro::Task<void> VazeDerazOruveredState::switchVersionAndQuality(PlaybackSourceChange change)
{
    if (!m_inputs.onSwitchPlaybackSource)
        co_return;
    const LifeGuard::Token life = m_life.token();
    std::exception_ptr failure;
    std::optional<PlaybackSourceChangeOutcome> outcome;
    try {
        outcome = co_await m_inputs.onSwitchPlaybackSource(std::move(change));
    } catch (...) {
        failure = std::current_exception();
    }
    // Everything below uses members and shows messages on this item, so a switch that replaced or
    // removed the controls ends here, its exception included.
    if (!life.alive() || !isMounted())
        co_return;
    // A reload that did not succeed is told; the other outcomes stay silent.
    if (!failure) {
        // An optional compares equal only when it holds that value, so the test needs no separate
        // check for an empty outcome.
        if (outcome == PlaybackSourceChangeOutcome::failed && m_services.texts)
            showErrorSnackBar(this, m_services.texts->current()->messages()->streamSelectionFailed());
        co_return;
    }
    // On screen as in the log: without tokens or addresses.
    const QString error = LogRedactionManager::redact(describeError(failure).text);
    appLogger(lcVideoControls()).warning(QStringLiteral("Switching the playback source failed"), errorText(failure));
    if (m_services.texts)
        showErrorSnackBar(this, m_services.texts->current()->messages()->errorLoading({.error = error}));
}

// Hands the follow-up a set of hooks instead of the controls themselves, because a download can
// outlast them. The hooks read m_inputs when called, not when built, so they see the item and
// tracks that are current at that moment.
QCoro::Task<SubtitleDownloadApplyOutcome> VazeDerazOruveredState::onSubtitleDownloaded(QString ratingKey,
                                                                                       QString serverId)
{
    const LifeGuard::Token life = m_life.token();
    const auto live = [life] { return life.alive(); };
    const ServerClientLookup *servers = m_trackServices.servers;
    SubtitleDownloadFollowUpHooks hooks{
            .isMounted = [this, live] { return live() && isMounted(); },
            // Asked only while mounted; an item without its metadata matches no download.
            .playingItem =
                    [this] {
                        return m_inputs.metadata.value_or(
                                MediaItem::create(MediaBackend::plex, QString(), MediaKind::unknown));
                    },
            .knownSubtitleTracks = [this] { return m_inputs.sourceSubtitleTracks; },
            .playbackDataFor = [servers](const QString &server) -> PlaybackDataFetch {
                std::shared_ptr<PlexClient> client;
                // The lookup can yield a client of another kind; the cast then gives null and the
                // server is treated like one without a client.
                if (servers)
                    client = std::dynamic_pointer_cast<PlexClient>(servers->plexClient(server));
                if (!client)
                    throw StateError(QStringLiteral("No Plex client for the server"));
                // The returned function shares ownership of the client, which therefore lives at
                // least as long as the fetch function does.
                return [client](QString key) { return client->getVideoPlaybackData(std::move(key)); };
            },
            .switchSubtitle = [this,
                               live](PlaybackSourceSubtitleChoice choice) -> QCoro::Task<PlaybackSourceChangeOutcome> {
                // Once the controls are gone an empty callback is passed, which gives the outcome
                // unavailable without touching m_inputs.
                return switchToDownloadedSubtitle(live() ? m_inputs.onSwitchPlaybackSource : SwitchPlaybackSource(),
                                                  choice);
            },
    };
    // With no item playing there is nothing to match the download against, so the hooks are never
    // handed over.
    if (!m_inputs.metadata)
        co_return SubtitleDownloadApplyOutcome::unavailable;
    co_return co_await applyDownloadedSubtitle(std::move(hooks), std::move(ratingKey), std::move(serverId));
}

// Drops the gathered seeks of both sources before navigating, so that a burst meant for the
// current item is not sent after the move. The clean-up happens even when no navigation callback
// is set.
void VazeDerazOruveredState::onQueueItemSelected(const MediaItem &item)
{
    if (m_hiddenSeek)
        m_hiddenSeek->cancel();
    if (m_desktopControls)
        m_desktopControls->abandonPendingSeek();
    dismissSkipFeedback();
    if (m_trackServices.navigateToQueueItem)
        m_trackServices.navigateToQueueItem(item);
}

} // namespace zorvan
