#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace zorvan::test {

// `plain` as one gzip member (header, deflate data and trailer), as a server
// sends a body with "Content-Encoding: gzip" or stores a .gz file.
QByteArray gzipBytes(QByteArrayView plain, int level = 6);

} // namespace zorvan::test
