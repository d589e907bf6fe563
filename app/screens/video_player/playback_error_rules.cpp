#include "app/screens/video_player/playback_error_rules.h"

#include "app/i18n/translations.h"
#include "app/utils/errors.h"
#include "app/utils/logging/log_redaction_manager.h"

namespace zorvan {

PlayerLogEffect playerLogEffect(const PlayerLog &log, const PlayerLogContext &context)
{
    PlayerLogEffect effect;
    const std::optional<int> status = PlayerError::httpStatusFromLog(log.text);
    if (status == 404 || status == 500)
        effect.recordedHttpStatus = status;
    if (status == 503 && !context.isLive && !context.hasFirstFrame && !context.playbackStartFailed)
        effect.armsOpenPhase503Watchdog = true;
    if (log.level == PlayerLogLevel::error || log.level == PlayerLogLevel::fatal)
        effect.errorMessage = LogRedactionManager::redact(log.text.trimmed());
    return effect;
}

QString userErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return LogRedactionManager::redact(e.message());
    } catch (...) {
        return LogRedactionManager::redact(describeError(error).text);
    }
}

QString safePlaybackErrorMessage(const i18n::Translations &texts, const QString &errorText)
{
    const auto *messages = texts.messages();
    if (errorText.contains(u"No client registered"))
        return messages->errorLoading({.error = messages->serverUnavailableForProfile()});
    return messages->errorLoading({.error = LogRedactionManager::redact(errorText)});
}

} // namespace zorvan
