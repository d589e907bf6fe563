/*
 * Turns chunks of XML bytes into start, end and text events for a sink. The whole position in the
 * document lives in members, so a chunk may end inside a tag, a reference or a marker. add() runs
 * feed(), a state machine that looks at one byte per turn and either consumes it or changes state
 * and leaves it to be read again. Text gathers in a run that is handed over at the next "<" or at
 * the end of a CDATA section. The stack of open tag names checks end tags, limits nesting and
 * separates content from bytes outside the root.
 */
#include "app/iptv/core/xmltv/xml_tokenizer.h"

#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/utils/errors.h"
#include "app/utils/text/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace zorvan {

namespace {

// The smallest buffer of a run; append() doubles from here, so a run of 300 bytes gets 512.
constexpr qsizetype kInitialRunBytes = 256;

bool isWhitespace(unsigned char b)
{
    return b == ' ' || b == '\n' || b == '\r' || b == '\t';
}

// Bytes from 0x80 up pass undecoded, so non-ASCII names are accepted without a check of their
// encoding. Which characters may come first is checked later, in takeNameBytes().
bool isNameByte(unsigned char b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == ':'
            || b == '-' || b == '.' || b >= 0x80;
}

// "#" passes at any position; referencedCharacter() judges the collected characters, so "a#b" is
// collected first and then handed on as literal text.
bool isReferenceByte(unsigned char b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '#';
}

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that
// starts none.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could start only overlong forms, and bytes above 0xF4 would lead past
    // U+10FFFF, so both fall through to 0, as continuation bytes do.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Writes the character to `out` and returns the bytes used, one to four; the caller provides room
// for four. U+20AC takes the three-byte branch and becomes 0xE2 0x82 0xAC.
qsizetype utf8Encode(char32_t cp, char *out)
{
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// The character a reference's inner text names ("amp", "#x20AC", "#8364"),
// or none.
std::optional<char32_t> referencedCharacter(const char *name, int length)
{
    const std::string_view text(name, size_t(length));
    if (text == "amp")
        return U'&';
    if (text == "lt")
        return U'<';
    if (text == "gt")
        return U'>';
    if (text == "quot")
        return U'"';
    if (text == "apos")
        return U'\'';
    if (text.size() < 2 || text[0] != '#')
        return std::nullopt;
    const bool hex = text[1] == 'x' || text[1] == 'X';
    // Skips "#x" or "#". A bare "#x" leaves no digits here and names no character.
    const std::string_view digits = text.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    quint64 value = 0; // at most nine digits: no overflow
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // "#x20AC" runs through 2, 32, 522 and 8364, the same value as "#8364".
        value = value * (hex ? 16 : 10) + quint64(digit);
    }
    // Surrogates and values past U+10FFFF have no UTF-8 form, so utf8Encode() must not receive
    // them; endReference() then passes the reference on literally.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return char32_t(value);
}

} // namespace

std::optional<QString> XmlAttributes::value(QStringView name) const
{
    for (const auto &[key, value] : m_entries) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

void XmlAttributes::set(const QString &name, const QString &value)
{
    // Overwriting in place keeps the position of the first occurrence and one entry per name,
    // which lets value() stop at its first hit.
    for (auto &entry : m_entries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({name, value});
}

QString XmlText::toString() const
{
    qsizetype size = m_size;
    if (m_truncated) {
        // Walks back over at most three bytes to the last lead byte. A run cut after 0xE2 0x82
        // finds the lead at back 2, which needs three bytes, so both are dropped. Without this the
        // leftover would fail the strict check below and turn the whole run into Windows-1252.
        for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
            const auto b = static_cast<unsigned char>(m_bytes[size - back]);
            if ((b & 0xC0) == 0x80)
                continue; // a continuation byte: the sequence starts further back
            const int length = sequenceLength(b);
            if (length > back)
                size -= back; // the cut left this sequence incomplete
            break;
        }
    }
    // The encoding is chosen for the run as a whole: a single invalid sequence sends all of its
    // bytes through Windows-1252.
    if (isStrictUtf8(m_bytes, size_t(size)))
        return QString::fromUtf8(m_bytes, size);
    return fromWindows1252(m_bytes, size);
}

void XmlTokenizer::Run::append(const char *data, qsizetype count, qsizetype cap)
{
    // With 65530 bytes held and a cap of 65536, ten more bytes keep six and mark the run
    // truncated.
    const qsizetype kept = std::min(count, cap - length);
    if (kept < count)
        truncated = true;
    if (kept <= 0)
        return;
    // bytes.size() is the capacity and `length` the part in use. clear() resets only the latter,
    // so the buffer is reused from run to run.
    if (length + kept > bytes.size()) {
        qsizetype capacity = std::max(bytes.size(), kInitialRunBytes);
        while (capacity < length + kept)
            capacity *= 2;
        bytes.resize(capacity);
    }
    std::memcpy(bytes.data() + length, data, size_t(kept));
    length += kept;
}

void XmlTokenizer::Run::appendWhole(const char *data, qsizetype count, qsizetype cap)
{
    // Used for the output of references: cutting it could leave part of an encoded character.
    if (length + count > cap) {
        truncated = true;
        return;
    }
    append(data, count, cap);
}

XmlTokenizer::XmlTokenizer(XmlTokenSink &sink) : m_sink(sink) {}

void XmlTokenizer::checkUsable() const
{
    if (m_failed || m_closed)
        throw StateError(QStringLiteral("XmlTokenizer used after it failed or closed"));
}

void XmlTokenizer::add(QByteArrayView chunk)
{
    checkUsable();
    // Exceptions thrown by the sink pass through here too. The event they interrupt cannot be
    // resumed, so any exception blocks further calls.
    try {
        feed(chunk.data(), chunk.size());
    } catch (...) {
        m_failed = true;
        throw;
    }
}

void XmlTokenizer::close()
{
    checkUsable();
    // Set before the check, so a close() that throws still counts as closed.
    m_closed = true;
    // Input of no bytes at all is accepted, but one that stops inside the byte order mark is not.
    // Otherwise the tokenizer must be between pieces of markup with no element open.
    const bool finished = (m_state == State::bom && m_bomBytes == 0) || (m_state == State::content && m_open.empty());
    if (!finished)
        throw IptvInvalidXmltv();
}

void XmlTokenizer::invalid()
{
    throw IptvInvalidXmltv();
}

void XmlTokenizer::collectNameByte(char byte)
{
    // A name of 256 bytes fits; the next name byte fails the document.
    if (m_nameLength == kMaxNameBytes)
        invalid();
    m_name[m_nameLength++] = byte;
}

QByteArray XmlTokenizer::takeNameBytes()
{
    // Empties the buffer while taking its length. A length of zero means that something other than
    // a name byte stood where a name must begin, as in "<>" or "</ a>".
    const int length = std::exchange(m_nameLength, 0);
    if (length == 0)
        invalid();
    const char first = m_name[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == '.')
        invalid();
    return QByteArray(m_name, length);
}

QString XmlTokenizer::nameText(const QByteArray &bytes)
{
    const bool ascii =
            std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

void XmlTokenizer::startReference()
{
    m_entityLength = 0;
    // The two entity states share their code in feed(); which of them is set records where the
    // reference began, and endReference() reads it to find the way back.
    m_state = m_state == State::attributeValue ? State::attributeEntity : State::textEntity;
}

void XmlTokenizer::endReference(bool decode)
{
    if (decode) {
        if (const std::optional<char32_t> character = referencedCharacter(m_entity, m_entityLength)) {
            char utf8[4];
            // contribute() picks its target by the entity state, so the state may be restored only
            // after it has run.
            contribute(utf8, utf8Encode(*character, utf8));
        } else {
            // At most nine characters reach this branch, as feed() gives up at ten before it looks
            // for ";". With "&" and ";" that makes eleven bytes.
            char literal[12];
            literal[0] = '&';
            std::memcpy(literal + 1, m_entity, size_t(m_entityLength));
            literal[m_entityLength + 1] = ';';
            contribute(literal, m_entityLength + 2);
        }
    } else {
        // All ten collected characters may be present here, plus the "&".
        char literal[11];
        literal[0] = '&';
        std::memcpy(literal + 1, m_entity, size_t(m_entityLength));
        contribute(literal, m_entityLength + 1);
    }
    m_state = m_state == State::attributeEntity ? State::attributeValue : State::content;
}

void XmlTokenizer::contribute(const char *data, qsizetype count)
{
    // The overshoot stays small: a reference starts only below the cap and adds at most eleven
    // bytes, after which attributeValue drops further bytes.
    if (m_state == State::attributeEntity)
        m_value.append(data, count, std::numeric_limits<qsizetype>::max()); // a value takes a reference even at its cap
    else
        m_text.appendWhole(data, count, kMaxRunBytes);
}

void XmlTokenizer::deliverText()
{
    // The sink gets a view of m_text's buffer, which the next run overwrites. An empty run, as
    // between two adjacent tags, raises no event.
    if (m_text.length > 0 || m_text.truncated)
        m_sink.text(XmlText(m_text.bytes.constData(), m_text.length, m_text.truncated));
    m_text.clear();
}

void XmlTokenizer::openElement()
{
    // Checked before the push, so 256 open elements are allowed and the next start tag fails.
    if (int(m_open.size()) == kMaxDepth)
        invalid();
    // Keeps the raw bytes, because end tags are compared by bytes and not by decoded text.
    m_open.push_back(m_tagName);
    m_rootSeen = true;
    m_sink.startElement(nameText(m_tagName), m_attributes);
}

void XmlTokenizer::closeElement()
{
    m_open.pop_back();
    m_sink.endElement();
}

void XmlTokenizer::feed(const char *data, qsizetype size)
{
    const char *p = data;
    const char *const end = data + size;
    const char *nextLt = nullptr; // the next "<" at or after p in this chunk, or end
    while (p < end) {
        const auto b = static_cast<unsigned char>(*p);
        switch (m_state) {
        case State::bom:
            if (m_bomBytes == 0) {
                if (b == 0xEF) {
                    m_bomBytes = 1;
                    ++p;
                } else if (b == 0xFE || b == 0xFF) {
                    throw IptvUnsupportedGuide();
                } else {
                    // The byte is not consumed: a document without a byte order mark has its first
                    // byte read again as content.
                    m_state = State::content;
                }
            } else if (m_bomBytes == 1) {
                if (b != 0xBB)
                    invalid();
                m_bomBytes = 2;
                ++p;
            } else {
                if (b != 0xBF)
                    invalid();
                m_bomBytes = 3;
                m_state = State::content;
                ++p;
            }
            break;
        case State::content:
            if (m_open.empty()) {
                if (isWhitespace(b))
                    ++p;
                else if (b == '<') {
                    m_state = State::afterLt;
                    ++p;
                } else {
                    invalid(); // text outside the root
                }
                break;
            }
            {
                // The position found is kept while p has not passed it. Otherwise a long run with
                // many references would be scanned to its distant "<" again after each "&".
                if (nextLt < p) {
                    nextLt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
                    if (!nextLt)
                        nextLt = end;
                }
                const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(nextLt - p)));
                const char *stop = amp ? amp : nextLt;
                m_text.append(p, stop - p, kMaxRunBytes);
                p = stop;
                // The chunk ended inside the text. What was read stays in m_text and the next
                // chunk continues the same run.
                if (p == end)
                    break;
                if (*p == '&') {
                    startReference();
                } else {
                    // Happens before the kind of markup is known, so a comment also splits text:
                    // "ab<!--x-->cd" arrives as two events.
                    deliverText();
                    m_state = State::afterLt;
                }
                ++p;
            }
            break;
        case State::textEntity:
        case State::attributeEntity:
            // Tested before ";", so a tenth character makes the reference literal even if the ";"
            // follows at once. This also keeps the write to m_entity in bounds.
            if (m_entityLength == int(sizeof m_entity)) {
                endReference(false); // read again in the surrounding state
            } else if (b == ';') {
                endReference(true);
                ++p;
            } else if (isReferenceByte(b)) {
                m_entity[m_entityLength++] = char(b);
                ++p;
            } else {
                endReference(false);
            }
            break;
        case State::afterLt:
            if (b == '?') {
                m_counter = 0;
                m_state = State::processingInstruction;
                ++p;
            } else if (b == '!') {
                m_state = State::bang;
                ++p;
            } else if (b == '/') {
                m_nameLength = 0;
                m_state = State::endName;
                ++p;
            } else {
                if (m_rootSeen && m_open.empty())
                    invalid(); // a second root
                m_nameLength = 0;
                m_state = State::startName;
            }
            break;
        case State::processingInstruction:
            // m_counter is 1 just after a "?". It starts at 0, so the "?" of the opening "<?"
            // cannot also serve as the one before ">".
            if (b == '>' && m_counter == 1)
                m_state = State::content;
            else
                m_counter = b == '?' ? 1 : 0;
            ++p;
            break;
        case State::bang:
            // The byte is left unconsumed, since bangKeyword compares the keyword from its first
            // character. Matching byte by byte lets a chunk end inside "<!DOCTYPE".
            if (b == '-')
                m_keyword = "--";
            else if (b == '[')
                m_keyword = "[CDATA[";
            else if (b == 'D')
                m_keyword = "DOCTYPE";
            else
                invalid();
            m_keywordAt = 0;
            m_state = State::bangKeyword;
            break;
        case State::bangKeyword:
            if (b != static_cast<unsigned char>(m_keyword[m_keywordAt]))
                invalid();
            ++p;
            if (m_keyword[++m_keywordAt] != '\0')
                break;
            m_counter = 0;
            if (m_keyword[0] == '-') {
                m_state = State::comment;
            } else if (m_keyword[0] == '[') {
                if (m_open.empty())
                    invalid();
                m_text.clear();
                m_state = State::cdata;
            } else {
                if (m_rootSeen)
                    invalid();
                m_doctypeQuote = 0;
                m_state = State::doctype;
            }
            break;
        case State::comment:
            // Any number of dashes from two up closes the comment, so "--->" does as well. Dashes
            // followed by another byte, as in "a--b", start the count anew.
            if (b == '>' && m_counter >= 2)
                m_state = State::content;
            else
                m_counter = b == '-' ? m_counter + 1 : 0;
            ++p;
            break;
        case State::cdata:
            // Brackets are held back as a count, since they may belong to the end marker, whose
            // rest may come in a later chunk.
            if (b == ']') {
                ++m_counter;
                ++p;
            } else if (b == '>' && m_counter >= 2) {
                // Only the last two brackets belong to the marker: "]]]>" leaves one "]" as text.
                for (int extra = m_counter - 2; extra > 0; --extra)
                    m_text.append("]", 1, kMaxRunBytes);
                m_counter = 0;
                deliverText();
                m_state = State::content;
                ++p;
            } else {
                // The held brackets turned out to be text and must go in before the bytes that
                // follow them, so "a]b" keeps its order.
                for (; m_counter > 0; --m_counter)
                    m_text.append("]", 1, kMaxRunBytes);
                const char *bracket = static_cast<const char *>(std::memchr(p, ']', size_t(end - p)));
                const char *stop = bracket ? bracket : end;
                m_text.append(p, stop - p, kMaxRunBytes);
                p = stop;
            }
            break;
        case State::doctype:
            if (m_doctypeQuote != 0) {
                // Inside a quoted identifier ">" and "[" have no meaning; only the quote character
                // that opened it ends it.
                if (b == static_cast<unsigned char>(m_doctypeQuote))
                    m_doctypeQuote = 0;
            } else if (b == '"' || b == '\'') {
                m_doctypeQuote = char(b);
            } else if (b == '>') {
                m_state = State::content;
            } else if (b == '[') {
                throw IptvUnsupportedGuide(); // an internal subset
            }
            ++p;
            break;
        case State::startName:
            if (isNameByte(b)) {
                collectNameByte(char(b));
                ++p;
            } else {
                // The byte that ended the name is not consumed; inTag decides whether it is a
                // space, "/", ">" or the start of an attribute.
                m_tagName = takeNameBytes();
                m_attributes.clear();
                m_state = State::inTag;
            }
            break;
        case State::inTag:
            if (isWhitespace(b)) {
                ++p;
            } else if (b == '/') {
                m_state = State::selfClose;
                ++p;
            } else if (b == '>') {
                m_state = State::content;
                ++p;
                openElement();
            } else {
                m_nameLength = 0;
                m_state = State::attributeName;
            }
            break;
        case State::selfClose:
            if (b != '>')
                invalid();
            m_state = State::content;
            ++p;
            // An empty element raises both events, so a sink needs no special case for it, and it
            // passes the same depth check as an ordinary one.
            openElement();
            closeElement();
            break;
        case State::attributeName:
            if (isNameByte(b)) {
                collectNameByte(char(b));
                ++p;
            } else {
                m_attributeName = nameText(takeNameBytes());
                m_state = State::afterAttributeName;
            }
            break;
        case State::afterAttributeName:
            if (b == '=')
                m_state = State::afterEquals;
            else if (!isWhitespace(b))
                invalid(); // an attribute needs a value
            ++p;
            break;
        case State::afterEquals:
            if (b == '"' || b == '\'') {
                m_valueQuote = char(b);
                m_value.clear();
                m_state = State::attributeValue;
            } else if (!isWhitespace(b)) {
                invalid(); // an unquoted value
            }
            ++p;
            break;
        case State::attributeValue:
            // The quote is tested before the cap, so an overlong value still ends where it should
            // while its surplus bytes are dropped.
            if (b == static_cast<unsigned char>(m_valueQuote)) {
                m_attributes.set(m_attributeName,
                                 XmlText(m_value.bytes.constData(), m_value.length, m_value.truncated).toString());
                // The next attribute may follow the closing quote directly; inTag does not require
                // white space between them.
                m_state = State::inTag;
            } else if (b == '<') {
                invalid();
            } else if (m_value.length >= kMaxRunBytes) {
                m_value.truncated = true;
            } else if (b == '&') {
                startReference();
            } else {
                m_value.append(p, 1, kMaxRunBytes);
            }
            ++p;
            break;
        case State::endName:
            if (isNameByte(b)) {
                collectNameByte(char(b));
                ++p;
            } else {
                m_tagName = takeNameBytes();
                m_state = State::endAfterName;
            }
            break;
        case State::endAfterName:
            if (b == '>') {
                // The stack is checked for being empty before back() is read, which covers an end
                // tag outside the root.
                if (m_open.empty() || m_open.back() != m_tagName)
                    invalid();
                m_state = State::content;
                ++p;
                closeElement();
            } else if (isWhitespace(b)) {
                ++p;
            } else {
                invalid();
            }
            break;
        }
    }
}

} // namespace zorvan
