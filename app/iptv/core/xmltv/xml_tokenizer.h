#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace zorvan {

// The attributes of one start tag in document order; a later duplicate
// replaces the earlier value.
class XmlAttributes
{
public:
    std::optional<QString> value(QStringView name) const;
    void set(const QString &name, const QString &value);
    void clear() { m_entries.clear(); }
    qsizetype size() const { return m_entries.size(); }

private:
    QList<std::pair<QString, QString>> m_entries;
};

// One run of text between two pieces of markup, as read: the bytes stay the
// tokenizer's until the event returns, and are turned into text only when
// asked (most runs of a guide are white space or text nobody keeps).
class XmlText
{
public:
    XmlText(const char *bytes, qsizetype size, bool truncated) : m_bytes(bytes), m_size(size), m_truncated(truncated) {}
    // Strict UTF-8, or Windows-1252 when the bytes are not; a run cut at its
    // cap first loses a character the cut left incomplete.
    QString toString() const;

private:
    const char *m_bytes;
    qsizetype m_size;
    bool m_truncated;
};

// Where the tokenizer's events go.
class XmlTokenSink
{
public:
    virtual ~XmlTokenSink() = default;
    virtual void startElement(const QString &name, const XmlAttributes &attributes) = 0;
    virtual void endElement() = 0;
    virtual void text(const XmlText &text) = 0;
};

// A byte-level XML tokenizer reading just as much XML as guide files need and
// refusing the rest: elements, attributes, text with the five named and the
// numeric references (other references pass as literal text), CDATA,
// comments, processing instructions (skipped unread) and a DOCTYPE without an
// internal subset. Input may be split at any byte. Memory is bounded by its
// buffers: a text run or attribute value keeps at most 65536 bytes, a name
// 256, and elements nest at most 256 deep. Text is read as UTF-8, or as
// Windows-1252 run by run where it is not UTF-8, whatever the declaration
// says.
//
// Throws IptvInvalidXmltv for a malformed or unfinished document,
// IptvUnsupportedGuide for UTF-16 and internal subsets; after a failure, an
// exception of the sink or close(), any further call throws StateError.
class XmlTokenizer
{
public:
    static constexpr qsizetype kMaxRunBytes = 65536;
    static constexpr int kMaxNameBytes = 256;
    static constexpr int kMaxDepth = 256;

    explicit XmlTokenizer(XmlTokenSink &sink);
    XmlTokenizer(const XmlTokenizer &) = delete;
    XmlTokenizer &operator=(const XmlTokenizer &) = delete;

    // Events of the chunk reach the sink before this returns.
    void add(QByteArrayView chunk);
    // Fails when the document stopped inside markup or with an element open.
    void close();

private:
    enum class State : quint8 {
        bom,
        content,
        textEntity,
        afterLt,
        processingInstruction,
        bang,
        bangKeyword,
        comment,
        cdata,
        doctype,
        endName,
        endAfterName,
        startName,
        inTag,
        selfClose,
        attributeName,
        afterAttributeName,
        afterEquals,
        attributeValue,
        attributeEntity,
    };

    // A growing byte buffer with a cap on what it keeps.
    struct Run
    {
        QByteArray bytes;
        qsizetype length = 0;
        bool truncated = false;

        void clear()
        {
            length = 0;
            truncated = false;
        }
        // Keeps what fits under `cap`; the rest marks the run truncated.
        void append(const char *data, qsizetype count, qsizetype cap);
        // Appends all of it, or, when that would pass `cap`, none of it and
        // marks the run truncated.
        void appendWhole(const char *data, qsizetype count, qsizetype cap);
    };

    void feed(const char *data, qsizetype size);
    void checkUsable() const;
    [[noreturn]] void invalid();
    void collectNameByte(char byte);
    QByteArray takeNameBytes();
    static QString nameText(const QByteArray &bytes);
    void startReference();
    // Ends a reference: with `decode` (a ";" arrived) it contributes the
    // referenced character, or the literal text when it names none; without,
    // the literal "&" and the characters collected.
    void endReference(bool decode);
    void contribute(const char *data, qsizetype count);
    void deliverText();
    void openElement();
    void closeElement();

    XmlTokenSink &m_sink;
    State m_state = State::bom;
    bool m_failed = false;
    bool m_closed = false;
    bool m_rootSeen = false;
    std::vector<QByteArray> m_open;
    Run m_text;
    char m_name[kMaxNameBytes + 1] = {};
    int m_nameLength = 0;
    QByteArray m_tagName;
    QString m_attributeName;
    XmlAttributes m_attributes;
    Run m_value;
    char m_valueQuote = 0;
    char m_entity[10] = {};
    int m_entityLength = 0;
    const char *m_keyword = nullptr;
    int m_keywordAt = 0;
    int m_counter = 0; // dashes of a comment end, brackets of a CDATA end, a "?" before ">"
    char m_doctypeQuote = 0;
    int m_bomBytes = 0;
};

} // namespace zorvan
