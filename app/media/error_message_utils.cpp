/*
 * Logs a load error and picks the user's message by the kind of HTTP failure.
 */
#include "app/media/error_message_utils.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/translations.h"
#include "app/media/media_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QString localizedLoadErrorMessage(const i18n::Translations &texts, const std::exception_ptr &error,
                                  const QString &stackTrace, const QString &subject)
{
    appLogger(lcMedia()).error(QStringLiteral("Error loading ") + subject, errorText(error), stackTrace);
    auto *errors = texts.errors();
    // The type stays unknown when the error is not a MediaServerHttpException, so such errors end
    // in the generic text below.
    MediaServerHttpErrorType type = MediaServerHttpErrorType::unknown;
    visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &e) { type = e.type(); });
    switch (type) {
    case MediaServerHttpErrorType::connectionTimeout:
    // Both time-outs share one text that names the subject; a connection error has a text without
    // it.
    case MediaServerHttpErrorType::receiveTimeout:
        return errors->connectionTimeout({.context = subject});
    case MediaServerHttpErrorType::connectionError:
        return errors->connectionFailed();
    default:
        return errors->unableToLoad({.context = subject});
    }
}

} // namespace zorvan
