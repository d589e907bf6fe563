/*
 * Turns player log lines and caught errors into plain values: an effect for the caller to act on,
 * or text ready to show. It keeps no state.
 */
#include "app/screens/video_player/playback_error_rules.h"

#include "app/i18n/translations.h"
#include "app/utils/errors.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

PlayerLogEffect playerLogEffect(const PlayerLog &log, const PlayerLogContext &context)
{
    PlayerLogEffect effect;
    const std::optional<int> status = PlayerError::httpStatusFromLog(log.text);
    if (status == 404 || status == 500)
        effect.recordedHttpStatus = status;
    if (status == 503 && !context.isLive && !context.hasFirstFrame && !context.playbackStartFailed)
        effect.armsOpenPhase503Watchdog = true;
    // Checked apart from the status, so an error line carrying a 404 sets both recordedHttpStatus
    // and errorMessage.
    if (log.level == PlayerLogLevel::error || log.level == PlayerLogLevel::fatal)
        effect.errorMessage = displaySafeErrorText(log.text.trimmed());
    return effect;
}

QString userErrorText(const std::exception_ptr &error)
{
    // An exception_ptr shows its type only when rethrown; whatever is not an Error goes to the
    // overload that takes the pointer.
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return displaySafeErrorText(e.message());
    } catch (...) {
        return displaySafeErrorText(error);
    }
}

QString safePlaybackErrorMessage(const i18n::Translations &texts, const QString &errorText)
{
    const auto *messages = texts.messages();
    if (errorText.contains(u"No client registered"))
        return messages->errorLoading({.error = messages->serverUnavailableForProfile()});
    return messages->errorLoading({.error = displaySafeErrorText(errorText)});
}

} // namespace zorvan
