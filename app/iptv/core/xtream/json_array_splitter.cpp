/*
 * Finds the element boundaries of a top-level JSON array with a byte-wise state machine that can
 * pause at any byte. add() handles the bytes around elements itself and passes those inside one to
 * readElement(), which gathers them in a buffer that survives from chunk to chunk. A comma or
 * bracket at depth zero ends the element and sends it to the handler. After the last chunk,
 * close() must be called to detect a truncated array.
 */
#include "app/iptv/core/xtream/json_array_splitter.h"

#include "app/iptv/core/refresh/iptv_errors.h"

#include <QScopeGuard>

#include <algorithm>

namespace zorvan {

namespace {

constexpr qsizetype kInitialElementCapacity = 1024;

bool isJsonWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

JsonArraySplitter::JsonArraySplitter(ElementHandler onElement) : m_onElement(std::move(onElement))
{
    m_element.reserve(kInitialElementCapacity);
}

// The failed state is sticky: later calls of add() and close() throw too.
void JsonArraySplitter::fail()
{
    m_state = State::failed;
    m_element.clear();
    throw IptvUnexpectedResponse();
}

void JsonArraySplitter::add(QByteArrayView chunk)
{
    qsizetype at = 0;
    while (at < chunk.size()) {
        const char c = chunk[at];
        switch (m_state) {
        case State::beforeArray:
            // The byte order mark leads back to this state, so whitespace may follow it; m_bomSeen
            // makes a second mark fail.
            if (c == '[')
                m_state = State::firstElement;
            else if (c == '\xEF' && !m_bomSeen) {
                m_bomSeen = true;
                m_state = State::bom1;
            } else if (!isJsonWhitespace(c))
                fail();
            ++at;
            break;
        case State::bom1:
            if (c != '\xBB')
                fail();
            m_state = State::bom2;
            ++at;
            break;
        case State::bom2:
            if (c != '\xBF')
                fail();
            m_state = State::beforeArray;
            ++at;
            break;
        case State::firstElement:
            // An empty array may close here, but not after a comma: "[1,]" enters the element
            // state and fails there as an empty element.
            if (c == ']') {
                m_state = State::done;
                ++at;
            } else if (isJsonWhitespace(c))
                ++at;
            else
                m_state = State::element;
            // The first byte of an element is not consumed, so readElement() sees it again and can
            // count an opening bracket or quote.
            break;
        case State::elementStart:
            if (isJsonWhitespace(c))
                ++at;
            else
                m_state = State::element;
            break;
        case State::element:
            at = readElement(chunk, at);
            break;
        case State::done:
            if (!isJsonWhitespace(c))
                fail();
            ++at;
            break;
        case State::failed:
            throw IptvUnexpectedResponse();
        }
    }
    // An empty chunk never enters the loop, so the failed state is tested here as well.
    if (m_state == State::failed)
        throw IptvUnexpectedResponse();
}

qsizetype JsonArraySplitter::readElement(QByteArrayView chunk, qsizetype at)
{
    // Bytes are appended run by run: a run ends where the element does or
    // where the chunk does.
    const qsizetype runStart = at;
    for (; at < chunk.size(); ++at) {
        const char c = chunk[at];
        // Brackets and commas inside strings do not count. The string and escape flags are members
        // because a chunk may end between a backslash and the character it escapes.
        if (m_inString) {
            if (m_escape)
                m_escape = false;
            else if (c == '\\')
                m_escape = true;
            else if (c == '"')
                m_inString = false;
            continue;
        }
        // Depth is zero and no string is open whenever an element ends, so neither needs a reset
        // for the next one.
        if (m_depth == 0 && (c == ',' || c == ']')) {
            append(chunk.sliced(runStart, at - runStart));
            endElement(c == ']');
            return at + 1;
        }
        if (c == '"')
            m_inString = true;
        else if (c == '[' || c == '{')
            ++m_depth;
        else if (c == ']' || c == '}') {
            // Both bracket kinds share one counter, so a mismatched pair such as "[}" passes here
            // and is left to the element's decoder.
            if (--m_depth < 0)
                fail();
        }
    }
    append(chunk.sliced(runStart, at - runStart));
    return at;
}

void JsonArraySplitter::append(QByteArrayView bytes)
{
    // Tested before the bytes are copied, and by subtraction so that the sum cannot overflow.
    if (bytes.size() > kMaxElementBytes - m_element.size())
        fail();
    if (m_element.capacity() < m_element.size() + bytes.size())
        m_element.reserve(std::max(m_element.capacity() * 2, m_element.size() + bytes.size()));
    m_element.append(bytes);
}

void JsonArraySplitter::endElement(bool last)
{
    // Leading whitespace was skipped before the element began, so just the trailing part is cut.
    qsizetype size = m_element.size();
    while (size > 0 && isJsonWhitespace(m_element[size - 1]))
        --size;
    if (size == 0)
        fail();
    // Set before the handler runs, so that an exception from it does not leave the splitter inside
    // a finished element.
    m_state = last ? State::done : State::elementStart;
    // The buffer keeps its room for the next element, also when the handler throws.
    const auto emptied = qScopeGuard([this] { m_element.resize(0); });
    m_onElement(QByteArrayView(m_element.constData(), size));
}

void JsonArraySplitter::close()
{
    if (m_state != State::done)
        fail();
}

} // namespace zorvan
