#pragma once

#include "app/services/servers/api_cache.h"

#include <memory>
#include <utility>

namespace zorvan::test {

// The response cache over a database the test opened (ApiCache itself is
// built only by the caches that derive from it).
class DatabaseApiCache final : public ApiCache
{
public:
    explicit DatabaseApiCache(std::shared_ptr<AppDatabase> database) : ApiCache(std::move(database)) {}
};

} // namespace zorvan::test
