/*
 * Sorts a captured request failure into one exception type by rethrowing it and matching what is
 * caught, and tests such an error for cancellation.
 */
#include "app/exceptions/media_server_exceptions.h"

#include "app/utils/http/streamed_http_client.h"

namespace zorvan {

bool isCancellation(const std::exception_ptr &error)
{
    bool cancelled = false;
    // The flag starts false, so an error the visitor is not run for counts as not cancelled.
    visitError<MediaServerHttpException>(error, [&cancelled](const MediaServerHttpException &e) {
        cancelled = e.type() == MediaServerHttpErrorType::cancelled;
    });
    return cancelled;
}

MediaServerHttpException MediaServerHttpException::from(std::exception_ptr error, std::optional<QUrl> uri)
{
    try {
        // `error` must hold an exception, since rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const MediaServerHttpException &e) {
        // Already the target type: it keeps its own status, data and address, and `uri` is
        // ignored.
        return e;
    } catch (const HttpRequestAbortedException &e) {
        // The address the error carries wins; `uri` only fills in for an empty one.
        return MediaServerHttpException(MediaServerHttpErrorType::cancelled, e.message(), std::nullopt, std::nullopt,
                                        e.uri().isEmpty() ? uri : std::optional<QUrl>(e.uri()));
    } catch (const TimeoutException &e) {
        return MediaServerHttpException(MediaServerHttpErrorType::connectionTimeout, e.message(), std::nullopt,
                                        std::nullopt, uri);
    } catch (const HttpClientException &e) {
        return MediaServerHttpException(MediaServerHttpErrorType::connectionError, e.message(), std::nullopt,
                                        std::nullopt, e.uri().isEmpty() ? uri : std::optional<QUrl>(e.uri()));
    } catch (...) {
        return MediaServerHttpException(MediaServerHttpErrorType::unknown, describeError(std::current_exception()).text,
                                        std::nullopt, std::nullopt, uri);
    }
}

} // namespace zorvan
