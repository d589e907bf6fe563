/*
 * Gathers bytes in one reused buffer until a terminator completes the line, then decodes it and
 * calls the handler. The flags for content, overflow and a preceding CR carry an unfinished line
 * from one add to the next, so a chunk may end anywhere.
 */
#include "app/iptv/core/input/bounded_line_splitter.h"

#include "app/utils/errors.h"
#include "app/utils/text/utf8.h"

#include <algorithm>
#include <cstring>

namespace zorvan {

BoundedLineSplitter::BoundedLineSplitter(LineHandler onLine, qsizetype maxLineBytes)
    : m_onLine(std::move(onLine)), m_maxLineBytes(maxLineBytes), m_buffer(kInitialBytes, Qt::Uninitialized)
{}

void BoundedLineSplitter::add(QByteArrayView chunk)
{
    if (m_closed)
        throw StateError(QStringLiteral("add after close"));
    const char *data = chunk.data();
    const qsizetype size = chunk.size();
    qsizetype at = 0;
    while (at < size) {
        // An LF right after a CR belongs to the same terminator, also when it opens the next
        // chunk. Counted on its own it would yield an extra empty line.
        if (m_afterCarriageReturn) {
            m_afterCarriageReturn = false;
            if (data[at] == '\n') {
                ++at;
                continue;
            }
        }
        qsizetype end = at;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        append(data + at, end - at);
        if (end == size)
            return; // the line goes on in the next chunk
        m_afterCarriageReturn = data[end] == '\r';
        endLine();
        at = end + 1;
    }
}

void BoundedLineSplitter::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_hasContent)
        endLine();
}

void BoundedLineSplitter::append(const char *bytes, qsizetype count)
{
    if (count == 0)
        return;
    // Set for overflowing lines too, so that close still counts one that has no terminator.
    m_hasContent = true;
    if (m_overflowing)
        return;
    if (m_length + count > m_maxLineBytes) {
        m_overflowing = true;
        m_length = 0;
        if (m_buffer.size() > kInitialBytes)
            m_buffer = QByteArray(kInitialBytes, Qt::Uninitialized);
        return;
    }
    if (m_length + count > m_buffer.size()) {
        qsizetype capacity = m_buffer.size();
        while (capacity < m_length + count)
            capacity *= 2;
        // Doubling may pass the limit, so it is capped; the check above ensures that the capped
        // size still holds the line.
        m_buffer.resize(std::min(capacity, m_maxLineBytes));
    }
    std::memcpy(m_buffer.data() + m_length, bytes, size_t(count));
    m_length += count;
}

void BoundedLineSplitter::endLine()
{
    if (m_overflowing)
        ++m_skippedLines;
    else
        m_onLine(decodeTextLine(m_buffer.constData(), m_length));
    m_length = 0;
    m_overflowing = false;
    m_hasContent = false;
}

} // namespace zorvan
