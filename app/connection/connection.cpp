/*
 * Gives the alternatives of the connection variant one common face: each accessor visits the held
 * value and forwards to its field or method of the same name. An alternative lacking one of them
 * would not compile here.
 */
#include "app/connection/connection.h"

namespace zorvan {

const QString &Connection::id() const
{
    // The spelled-out return type matters: without it the lambda would return a copy, and the
    // caller a dangling reference.
    return std::visit([](const auto &c) -> const QString & { return c.id; }, m_value);
}

const QDateTime &Connection::createdAt() const
{
    return std::visit([](const auto &c) -> const QDateTime & { return c.createdAt; }, m_value);
}

const std::optional<QDateTime> &Connection::lastAuthenticatedAt() const
{
    return std::visit([](const auto &c) -> const std::optional<QDateTime> & { return c.lastAuthenticatedAt; }, m_value);
}

MediaBackend Connection::backend() const
{
    return std::visit([](const auto &c) { return c.backend(); }, m_value);
}

QString Connection::displayName() const
{
    return std::visit([](const auto &c) { return c.displayName(); }, m_value);
}

QString Connection::displayLabel() const
{
    return std::visit([](const auto &c) { return c.displayLabel(); }, m_value);
}

Json Connection::toConfigJson() const
{
    return std::visit([](const auto &c) { return c.toConfigJson(); }, m_value);
}

} // namespace zorvan
