/*
 * Builds the file system error's message from the caller's text and the system's.
 */
#include "app/utils/errors.h"

#include <cstring>

namespace zorvan {

FileSystemError::FileSystemError(int osError, const QString &what)
    : Error(what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(osError))), m_osError(osError)
{}

} // namespace zorvan
