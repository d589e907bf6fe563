#pragma once

#include "app/utils/errors.h"
#include "app/utils/export.h"

namespace zorvan {

// An error answer of the runner on a player channel, passed on as it came;
// its text is the runner's message.
class APP_EXPORT PlayerChannelError : public Error
{
public:
    PlayerChannelError(QString code, const QString &message) : Error(message), m_code(std::move(code)) {}
    ZORVAN_ERROR_KIND(PlayerChannelError)
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// A failure of the player itself ("Failed to initialize player", ...).
class APP_EXPORT PlayerException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(PlayerException)
};

// Input the player will not hand to libmpv: a URI outside the allowed schemes
// or folders, or a header that is not a plain token and value.
class APP_EXPORT PlayerInputRefused : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(PlayerInputRefused)
};

} // namespace zorvan

namespace zorvan {

// The runner serves no such channel or method.
class APP_EXPORT PlayerPluginMissing : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(PlayerPluginMissing)
};

} // namespace zorvan
