#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace zorvan {

// Cuts a byte stream that arrives in chunks into text lines. A line ends at
// LF, CR or CR LF (the pair may be split between chunks); it is decoded as
// UTF-8, or as Windows-1252 when it holds no UTF-8 at all (decodeTextLine). At most `maxLineBytes` of a line
// are held: a longer line is dropped whole and counted, so memory stays
// bounded whatever the input.
class BoundedLineSplitter
{
public:
    using LineHandler = std::function<void(const QString &line)>;

    static constexpr qsizetype kMaxLineBytes = 65536;

    explicit BoundedLineSplitter(LineHandler onLine, qsizetype maxLineBytes = kMaxLineBytes);

    // Handles every line the chunk completes, before returning. Throws
    // StateError after close().
    void add(QByteArrayView chunk);
    // Ends a last line that has no terminator; a second call does nothing.
    void close();

    // Lines dropped for being longer than the limit.
    int skippedLines() const { return m_skippedLines; }

private:
    void append(const char *bytes, qsizetype count);
    void endLine();

    static constexpr qsizetype kInitialBytes = 256;

    LineHandler m_onLine;
    qsizetype m_maxLineBytes;
    QByteArray m_buffer;
    qsizetype m_length = 0;
    bool m_hasContent = false;
    bool m_overflowing = false;
    bool m_afterCarriageReturn = false;
    bool m_closed = false;
    int m_skippedLines = 0;
};

} // namespace zorvan
