/*
 * Gives load() an empty default that derived classes can override.
 */
#include "app/providers/discover_provider.h"

namespace zorvan {

QCoro::Task<void> DiscoverProvider::load()
{
    co_return;
}

} // namespace zorvan
