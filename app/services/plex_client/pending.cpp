// The PlexClient operations whose building is still under way. Each fails
// with a StateError naming itself, so a caller learns at once that the
// operation is missing instead of getting an empty answer. An operation moves
// out of this file into its own group's file when it is built.

#include "app/services/plex_client.h"

#include <type_traits>

namespace zorvan {

namespace {

[[noreturn]] void unsupported(const char *name)
{
    throw StateError(QStringLiteral("PlexClient.%1 is not supported yet").arg(QLatin1String(name)));
}

template <typename T>
QCoro::Task<T> notBuilt(const char *name)
{
    unsupported(name);
    if constexpr (std::is_void_v<T>) {
        co_return;
    } else {
        std::optional<T> none;
        co_return std::move(*none);
    }
}

} // namespace

// ---- playback+search: playback, subtitles, progress, search, file info, downloads

QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchPersonMediaPage(QString, AbortController *, int, int)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchPersonMediaPage");
}

} // namespace zorvan
