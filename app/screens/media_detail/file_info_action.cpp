/*
 * Runs as one coroutine from dialog to outcome: the loading dialog opens, the server is asked, the
 * dialog closes, and only then is the result looked at. A failure, an absent result and a found
 * one each take their own way out. Hooks may be left empty, and the step behind an empty one is
 * skipped.
 */
#include "app/screens/media_detail/file_info_action.h"

#include "app/i18n/translations.h"
#include "app/screens/media_detail/media_detail_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QCoro::Task<void> showFileInfoForItem(std::shared_ptr<MediaServerClient> client, MediaItem item,
                                      const i18n::Translations &texts, FileInfoActionHooks hooks)
{
    std::function<void()> close = hooks.showLoading ? hooks.showLoading() : std::function<void()>();
    // Empties `close` before calling it, so a second call does nothing, and neither does one
    // without a loading hook.
    const auto closeLoading = [&close] {
        if (auto done = std::exchange(close, {}))
            done();
    };
    std::optional<MediaFileInfo> info;
    QString failure;
    bool failed = false;
    try {
        if (client) {
            std::optional<MediaFileInfo> fetched = co_await client->playback().getFileInfo(item);
            info = std::move(fetched);
        }
    } catch (...) {
        failed = true;
        failure = errorText(std::current_exception());
        appLogger(lcMediaDetail()).warning(QStringLiteral("File info load failed"), failure);
    }
    closeLoading();
    // Read after the wait, as the menu may have gone meanwhile; without the hook it counts as
    // shown.
    const bool shown = !hooks.isMounted || hooks.isMounted();
    if (failed) {
        if (shown && hooks.showError)
            hooks.showError(texts.messages()->errorLoadingFileInfo({.error = failure}));
        co_return;
    }
    if (!info) {
        if (shown && hooks.showError)
            hooks.showError(texts.messages()->fileInfoNotAvailable());
        co_return;
    }
    if (shown && hooks.presentSheet) {
        MediaFileInfo sheet = std::move(*info);
        const QString title = item.displayTitle();
        co_await hooks.presentSheet(std::move(sheet), title);
    }
}

} // namespace zorvan
