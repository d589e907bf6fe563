/*
 * Logs a load failure with its stack trace and returns a translated message chosen by the kind of
 * HTTP error.
 */
#include "app/utils/error_message_utils.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/utils/app_logger.h"
#include "app/utils/utils_log.h"

namespace zorvan {

QString localizedLoadErrorMessage(const std::exception_ptr &error, const QString &stackTrace, const QString &subject)
{
    appLogger(lcCore()).error(QStringLiteral("Error loading ") + subject, errorText(error), stackTrace);
    auto *errors = i18n::LocaleSettings::instance().currentTranslations().errors();
    MediaServerHttpErrorType type = MediaServerHttpErrorType::unknown;
    // Only this callback sets the type; for other errors it stays unknown and the default branch
    // supplies the general message.
    visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &e) { type = e.type(); });
    switch (type) {
    // Both timeouts share the connection timeout text, which names the subject, unlike the
    // connection failure text below.
    case MediaServerHttpErrorType::connectionTimeout:
    case MediaServerHttpErrorType::receiveTimeout:
        return errors->connectionTimeout({.context = subject});
    case MediaServerHttpErrorType::connectionError:
        return errors->connectionFailed();
    default:
        return errors->unableToLoad({.context = subject});
    }
}

} // namespace zorvan
