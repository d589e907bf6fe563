#pragma once

#include <QByteArray>

#include <memory>

namespace zorvan {

// Decodes gzip data handed over in pieces, every member in turn (a file made
// by concatenating gzip files decodes to the concatenation). Bytes after a
// member that do not start another one are ignored, as gzip(1) does. Damaged
// data fails with FormatException; memory running out inside the decoder
// with std::bad_alloc. Holds only zlib's window and the input not yet used.
class GzipStream
{
public:
    GzipStream();
    ~GzipStream();
    GzipStream(const GzipStream &) = delete;
    GzipStream &operator=(const GzipStream &) = delete;

    // The next compressed bytes.
    void push(const QByteArray &input);
    // Up to `maxBytes` decoded bytes; empty once everything pushed is decoded
    // (push more then, or finish()).
    QByteArray pull(qsizetype maxBytes);
    // After the last push and pull: fails with FormatException when the data
    // ended inside a member.
    void finish() const;

    // Compressed bytes taken in so far.
    qint64 consumedBytes() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zorvan
