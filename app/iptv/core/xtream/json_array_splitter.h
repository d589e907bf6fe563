#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace zorvan {

// Cuts a JSON array into the bytes of its elements while the array arrives,
// so that a long list is never held as one document. It checks only what
// the cut needs (the brackets, strings, nesting and commas at the top);
// each element is decoded by whoever receives it. Memory is bounded by one
// element. One splitter serves one download.
class JsonArraySplitter
{
public:
    // The bytes of one element, without the whitespace around it; valid for
    // the call only.
    using ElementHandler = std::function<void(QByteArrayView element)>;

    static constexpr qsizetype kMaxElementBytes = 1024 * 1024;

    explicit JsonArraySplitter(ElementHandler onElement);
    JsonArraySplitter(const JsonArraySplitter &) = delete;
    JsonArraySplitter &operator=(const JsonArraySplitter &) = delete;

    // Hands every element the chunk completes to the handler before it
    // returns. Throws IptvUnexpectedResponse for bytes that are not a JSON
    // array (an object carrying an error fails at its first brace), an
    // element missing between commas or an element past kMaxElementBytes;
    // after that every call throws again.
    void add(QByteArrayView chunk);
    // After the last chunk: throws IptvUnexpectedResponse unless the array
    // was closed (a truncated download, an empty one).
    void close();

private:
    enum class State { beforeArray, bom1, bom2, firstElement, elementStart, element, done, failed };

    [[noreturn]] void fail();
    // Reads element bytes from `at`; returns where it stopped.
    qsizetype readElement(QByteArrayView chunk, qsizetype at);
    void append(QByteArrayView bytes);
    void endElement(bool last);

    ElementHandler m_onElement;
    State m_state = State::beforeArray;
    bool m_bomSeen = false;
    QByteArray m_element;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escape = false;
};

} // namespace zorvan
