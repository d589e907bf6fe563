/*
 * Hands out one process-wide notifier, built on the first call.
 */
#include "app/media/library_refresh_notifier.h"

namespace zorvan {

LibraryRefreshNotifier &LibraryRefreshNotifier::instance()
{
    static LibraryRefreshNotifier notifier;
    return notifier;
}

} // namespace zorvan
