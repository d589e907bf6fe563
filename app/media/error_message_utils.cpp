#include "app/media/error_message_utils.h"

#include "app/media/media_server_exceptions.h"
#include "app/i18n/translations.h"
#include "app/utils/app_logger.h"

namespace zorvan {

namespace {

QString describe(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const MediaServerException &e) {
        return e.toString();
    } catch (...) {
        return errorText(error);
    }
}

std::optional<MediaServerHttpErrorType> httpErrorType(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const MediaServerHttpException &e) {
        return e.type();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QString localizedLoadErrorMessage(const i18n::Translations &texts, const std::exception_ptr &error,
                                  const QString &stackTrace, const QString &subject)
{
    appLogger().error(QStringLiteral("Error loading ") + subject, describe(error), stackTrace);
    auto *errors = texts.errors();
    switch (httpErrorType(error).value_or(MediaServerHttpErrorType::unknown)) {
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
