#pragma once

#include "app/utils/errors.h"

#include <QString>

#include <exception>

namespace zorvan {

// A failure the download engine raises itself ("Could not get video URL for
// …"); its text form, as a download record stores it, is "Exception: " and
// the message.
class DownloadEngineException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(DownloadEngineException)
    QString toString() const override { return QStringLiteral("Exception: ") + message(); }
};

// A preparation failure worth an automatic retry: a transport failure of the
// server layer (time-out, connection error) or a server error from 500 up,
// never a cancellation, 401 or 403.
bool isRetryablePrepareFailure(const std::exception_ptr &error);

// The extension of a download URL: the last path segment's text after its
// last dot, else the "container" query parameter, each made safe by
// safeDownloadExtension; none when neither gives one.
std::optional<QString> downloadExtensionFromUrl(const QString &url);
// The first part of `text` before "," or "|", trimmed, without leading dots,
// lower-cased, when it is a letter or digit followed by at most 39 letters,
// digits, ".", "_" or "-"; else none.
std::optional<QString> safeDownloadExtension(const QString &text);

} // namespace zorvan
