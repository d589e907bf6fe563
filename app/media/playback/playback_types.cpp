/*
 * Sorts a swallowed failure into one of two flags by rethrowing it, which reveals its type.
 */
#include "app/media/playback/playback_types.h"

#include "app/exceptions/media_server_exceptions.h"

namespace zorvan {

void HubFetchDiagnostics::recordFailure(const std::exception_ptr &error)
{
    // `error` must not be null here: rethrowing a null exception_ptr is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const MediaServerHttpException &e) {
        if (e.type() == MediaServerHttpErrorType::cancelled)
            cancelled = true;
        else
            failed = true;
    } catch (...) {
        failed = true;
    }
}

} // namespace zorvan
