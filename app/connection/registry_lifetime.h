#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/errors.h"

#include <QString>

namespace zorvan {

// Lets a registry's reads tell, after each wait, whether the registry is still
// there: a read that a live query started can finish after its owner is gone,
// and then ends with an error instead of resuming into freed state.
class RegistryLifetime
{
public:
    using Token = LifeGuard::Token;

    RegistryLifetime() = default;
    RegistryLifetime(const RegistryLifetime &) = delete;
    RegistryLifetime &operator=(const RegistryLifetime &) = delete;

    Token token() const { return m_life.token(); }

    static void ensureAlive(const Token &token, const QString &registry)
    {
        if (!token.alive())
            throw StateError(registry + QStringLiteral(" was disposed"));
    }

private:
    LifeGuard m_life;
};

} // namespace zorvan
