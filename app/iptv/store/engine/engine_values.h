#pragma once

// How values sit in the QVariants that cross between the UI side and the
// engine worker: each value as its own type (QVariant::fromValue), read back
// only as exactly that type, never converted; an invalid QVariant is the
// absent value.

#include <QMetaType>
#include <QVariant>

#include <optional>

namespace zorvan {

// The value `variant` holds when it holds a `T`, else null.
template <typename T>
const T *engineValue(const QVariant &variant)
{
    if (variant.metaType() != QMetaType::fromType<T>())
        return nullptr;
    return static_cast<const T *>(variant.constData());
}

// An optional value as it crosses: absent becomes an invalid QVariant.
template <typename T>
QVariant engineOptional(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace zorvan
