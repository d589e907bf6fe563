#pragma once

#include "app/iptv/store/engine/engine_values.h"
#include "app/iptv/store/engine/iptv_requests.h"
#include "app/utils/errors.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <tuple>
#include <utility>

namespace zorvan {

// The positional arguments of one engine request, each read as exactly its
// type (engine_values.h). A missing argument, or one of another type, throws
// ArgumentError naming the request: the worker answers such a request with
// its generic failure.
class RequestArgs
{
public:
    RequestArgs(const QString &method, const QVariantList &args) : m_method(method), m_args(args) {}

    QString text(int index) const { return value<QString>(index); }
    bool flag(int index) const { return value<bool>(index); }
    qint64 integer(int index) const { return value<qint64>(index); }
    QStringList texts(int index) const { return value<QStringList>(index); }

    // The argument as a value of exactly type T.
    template <typename T>
    T value(int index) const
    {
        const std::optional<T> found = optional<T>(index);
        if (!found)
            fail(index);
        return *found;
    }

    // An optional argument: none when it is missing or invalid.
    template <typename T>
    std::optional<T> optional(int index) const
    {
        if (index >= m_args.size() || !m_args.at(index).isValid())
            return std::nullopt;
        const T *value = engineValue<T>(m_args.at(index));
        if (!value)
            fail(index);
        return *value;
    }

private:
    [[noreturn]] void fail(int index) const;

    QString m_method;
    QVariantList m_args;
};

namespace iptv_requests_detail {

template <typename T>
T fromArgs(const RequestArgs &args, int index)
{
    if constexpr (IsOptional<T>::value)
        return args.optional<typename IsOptional<T>::Value>(index);
    else
        return args.value<T>(index);
}

template <typename... Args, std::size_t... I>
std::tuple<Args...> unpack(const RequestArgs &args, std::index_sequence<I...>)
{
    return std::tuple<Args...>{fromArgs<Args>(args, int(I))...};
}

} // namespace iptv_requests_detail

// The arguments of a call to `request`, each of exactly its type; a missing
// or mistyped one throws as RequestArgs does.
template <typename Result, typename... Args>
std::tuple<Args...> unpackIptvRequest(const IptvRequest<Result, Args...> &, const RequestArgs &args)
{
    return iptv_requests_detail::unpack<Args...>(args, std::index_sequence_for<Args...>{});
}

} // namespace zorvan
