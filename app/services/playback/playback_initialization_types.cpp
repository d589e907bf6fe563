/*
 * Turns playback errors into a reason with a translated text, and player failures into the action
 * to take. Both decisions are ordered checks in which the first match wins, so moving a check
 * changes the result for errors that fit several.
 */
#include "app/services/playback/playback_initialization_types.h"

#include "app/i18n/translations.h"
#include "app/utils/json/decoded_json.h"

namespace zorvan {

namespace {

PlaybackException authenticationRequired(const i18n::Translations &texts)
{
    return PlaybackException(texts.messages()->playbackAuthenticationRequired(),
                             PlaybackFailureReason::authenticationRequired);
}

PlaybackException invalidData(const i18n::Translations &texts)
{
    return PlaybackException(texts.messages()->playbackDataInvalid(), PlaybackFailureReason::invalidPlaybackData);
}

// Malformed or wrongly shaped data: our format errors, a body that is not
// JSON, the JSON library's own parse errors, a value of the wrong type.
bool isFormatOrTypeError(const std::exception_ptr &error)
{
    const auto ignore = [](const auto &) {};
    // The handlers do nothing because only the match counts. The last test goes by the error's
    // described kind, which also catches errors of types not listed here.
    return visitError<FormatException>(error, ignore) || visitError<JsonBodyError>(error, ignore)
            || visitError<TypeError>(error, ignore) || describeError(error).kind == u"FormatException";
}

} // namespace

PlaybackException classifyPlaybackFailure(const i18n::Translations &texts, const std::exception_ptr &error)
{
    if (visitError<MediaServerAuthException>(error, [](const auto &) {}))
        return authenticationRequired(texts);

    std::optional<PlaybackException> classified;
    // Leaving the switch by break means the server is unavailable; returning keeps whatever
    // `classified` holds, which may be nothing.
    visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &e) {
        const std::optional<int> status = e.statusCode();
        // Checked before the error type, so a 401 or 403 asks for a sign-in whatever type the
        // exception carries.
        if (status == 401 || status == 403) {
            classified = authenticationRequired(texts);
            return;
        }
        switch (e.type()) {
        case MediaServerHttpErrorType::cancelled:
            classified = PlaybackException(texts.messages()->playbackCancelled(), PlaybackFailureReason::cancelled);
            return;
        case MediaServerHttpErrorType::connectionTimeout:
        case MediaServerHttpErrorType::connectionError:
        case MediaServerHttpErrorType::receiveTimeout:
            break;
        // Here the status decides: 503 means unavailable, 200 or no status means the data was
        // invalid, and 404 stays unclassified and falls through to the checks below.
        case MediaServerHttpErrorType::unknown:
            if (status && *status >= 500)
                break;
            if (!status || *status < 400)
                classified = invalidData(texts);
            return;
        }
        classified = PlaybackException(texts.messages()->playbackServerUnavailable(),
                                       PlaybackFailureReason::serverUnavailable);
    });
    if (classified)
        return *classified;
    if (isFormatOrTypeError(error))
        return invalidData(texts);
    return PlaybackException(texts.messages()->playbackFailed(), PlaybackFailureReason::unknown);
}

PlaybackSourceKind playbackSourceKindOf(const PlaybackInitializationResult &result)
{
    // Offline wins over the transcoding flag.
    if (result.isOffline)
        return PlaybackSourceKind::localFile;
    return result.isTranscoding ? PlaybackSourceKind::remoteTranscode : PlaybackSourceKind::remoteDirect;
}

PlaybackFailureAction resolvePlaybackFailureAction(const PlaybackFailureContext &context)
{
    const auto causeIs = [&](QStringView text) { return context.cause && *context.cause == text; };
    // Comes before the live branch, so a live stream with a 500 is not retried. It also wins when
    // the statuses hold both 500 and 404.
    if (causeIs(u"server-http-500") || context.httpStatuses.contains(500))
        return PlaybackFailureAction::serverLimitDialog;
    if (!context.isLive) {
        if (causeIs(u"server-http-404") || context.httpStatuses.contains(404))
            return PlaybackFailureAction::mediaUnreadableDialog;
        // A 503 status alone does not count: only the player's own verdict.
        if (causeIs(u"server-http-503"))
            return PlaybackFailureAction::serverBusyDialog;
        return PlaybackFailureAction::fatal;
    }
    // A retry is already running, so a further failure must not start another or end the playback.
    if (context.liveRetryInFlight)
        return PlaybackFailureAction::ignore;
    // Levels 0 and 1 still have a retry left. From level 2 on the failure is final, and
    // liveRecoveryFailed only selects how it is presented.
    if (context.liveFallbackLevel < 2)
        return PlaybackFailureAction::liveRetry;
    if (context.liveRecoveryFailed)
        return PlaybackFailureAction::liveInterrupted;
    return PlaybackFailureAction::fatal;
}

// Code 7 with the reason "idle" reads "Server terminated playback session (code 7): idle"; without
// a reason the text ends at the bracket. The base class is built before the members, so `reason`
// is read for the text before it is moved into m_reason.
PlaybackSessionTerminatedException::PlaybackSessionTerminatedException(int code, std::optional<QString> reason)
    : MediaServerException(QStringLiteral("Server terminated playback session (code ") + QString::number(code)
                           + QLatin1Char(')') + (reason ? QStringLiteral(": ") + *reason : QString())),
      m_code(code),
      m_reason(std::move(reason))
{}

} // namespace zorvan
