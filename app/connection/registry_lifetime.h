#pragma once

#include "app/utils/errors.h"

#include <QString>

#include <memory>

namespace zorvan {

// Lets a registry's reads tell, after each wait, whether the registry is still
// there: a read that a live query started can finish after its owner is gone,
// and then ends with an error instead of resuming into freed state.
class RegistryLifetime
{
public:
    using Token = std::shared_ptr<const bool>;

    RegistryLifetime() = default;
    RegistryLifetime(const RegistryLifetime &) = delete;
    RegistryLifetime &operator=(const RegistryLifetime &) = delete;
    ~RegistryLifetime() { *m_alive = false; }

    Token token() const { return m_alive; }

    static void ensureAlive(const Token &token, const QString &registry)
    {
        if (!*token)
            throw StateError(registry + QStringLiteral(" was disposed"));
    }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zorvan
