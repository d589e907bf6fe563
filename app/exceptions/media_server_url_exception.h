#pragma once

#include "app/exceptions/media_server_exceptions.h"

namespace zorvan {

// A server URL that cannot be used: a failed probe or race, a refused
// redirect. Carries the English message for logs and, when there is one, the
// text to show the user.
class MediaServerUrlException : public MediaServerException
{
public:
    using MediaServerException::MediaServerException;
    ZORVAN_ERROR_KIND(MediaServerUrlException)
    QString toString() const override { return QStringLiteral("MediaServerUrlException: ") + message(); }
};

} // namespace zorvan
