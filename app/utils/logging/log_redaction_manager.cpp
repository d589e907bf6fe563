#include "app/utils/logging/log_redaction_manager.h"

#include "app/utils/http/url_utils.h"
#include "app/utils/logging/log_redaction_registry.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace zorvan {

namespace {

const QString kRedacted = QStringLiteral("[REDACTED]");
const QString kRedactedToken = QStringLiteral("[REDACTED_TOKEN]");
const QString kRedactedUrl = QStringLiteral("[REDACTED_URL]");

// The few patterns left to regular expressions: both run only on a text that
// already showed their context (an authorization header's value, a
// registration). Everything else is found by the one pass of Redactor.
struct FixedPatterns
{
    // The scheme of an authorization value, also when the header is folded
    // onto the next line after it.
    QRegularExpression authorizationScheme{QStringLiteral(R"((?:Bearer|Basic)(?:[ \t]+|[ \t]*\r?\n[ \t]+))"),
                                           QRegularExpression::CaseInsensitiveOption};
    QRegularExpression ipv4Host{QStringLiteral(R"(^\d{1,3}([.-]\d{1,3}){3}$)")};

    FixedPatterns()
    {
        for (auto *re : {&authorizationScheme, &ipv4Host})
            re->optimize();
    }
};

const FixedPatterns &patterns()
{
    static const FixedPatterns p;
    return p;
}

} // namespace

// Named, for the logger's registry (log_redaction_registry.h) to hold.
namespace log_redaction {

enum class RegisteredKind { token, url, custom };

// The registered values, indexed for the one pass: every written form,
// case-folded, under the first two characters it starts with, longest first;
// immutable once built, so a redaction can keep using it while a registration
// builds the next one. A small bit set over those pairs lets most positions
// of a line go by without a look-up.
struct RegisteredForm
{
    QString folded;
    RegisteredKind kind;
};

static_assert(LogRedactionManager::minRegisteredLength >= 2, "every form is indexed by its first two characters");

struct RegisteredIndex
{
    static constexpr int kFilterBits = 1 << 16;
    QHash<quint32, std::vector<RegisteredForm>> byStart;
    std::vector<quint64> filter = std::vector<quint64>(kFilterBits / 64);

    static quint32 pairKey(char16_t first, char16_t second) { return (quint32(first) << 16) | second; }
    static quint32 filterBit(char16_t first, char16_t second) { return (quint32(first) * 40503u ^ second) & 0xffff; }
    bool mayStartAt(char16_t first, char16_t second) const
    {
        const quint32 bit = filterBit(first, second);
        return filter[bit >> 6] & (quint64(1) << (bit & 63));
    }
    void add(RegisteredForm form)
    {
        const char16_t first = form.folded.at(0).unicode(), second = form.folded.at(1).unicode();
        const quint32 bit = filterBit(first, second);
        filter[bit >> 6] |= quint64(1) << (bit & 63);
        byStart[pairKey(first, second)].push_back(std::move(form));
    }
};

} // namespace log_redaction

namespace {

using log_redaction::RegisteredForm;
using log_redaction::RegisteredIndex;
using log_redaction::RegisteredKind;
using log_redaction::Registry;

Registry &registry()
{
    return log_redaction::loggerRegistry();
}

void rebuildCombined(Registry &r);

// Registrations only mark the pattern stale; the next redaction compiles it
// once, so a burst of registrations costs one compilation.
std::shared_ptr<const RegisteredIndex> currentCombined()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    if (r.stale)
        rebuildCombined(r);
    return r.combined;
}

// A text already present keeps its place; otherwise the oldest entries make room.
void addWithLimit(QStringList &set, const QString &text, int limit)
{
    if (set.contains(text))
        return;
    while (set.size() >= limit)
        set.removeFirst();
    set.append(text);
}

// The ways a text carries a registered value: as it is, percent-encoded (a
// space as "+" or as "%20"), and escaped inside a JSON string (with "/" as it
// is or as "\/"). Letter case, percent-encoding in lower case included, is left
// to the case-blind match.
QStringList writtenForms(const QString &value)
{
    QString json = value;
    json.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    QString jsonSlashes = json;
    jsonSlashes.replace(QLatin1Char('/'), QLatin1String("\\/"));
    QStringList forms{value, QString::fromLatin1(encodeQueryComponent(value)),
                      QString::fromLatin1(QUrl::toPercentEncoding(value)), json, jsonSlashes};
    forms.removeDuplicates();
    return forms;
}

// Caller holds the registry lock.
void rebuildCombined(Registry &r)
{
    r.stale = false;
    auto combined = std::make_shared<RegisteredIndex>();
    QSet<QString> seen;
    // Tokens first: a form shared with an address or a custom value reads as a token.
    for (const auto &[values, kind] :
         {std::pair{&r.tokens, RegisteredKind::token}, std::pair{&r.urls, RegisteredKind::url},
          std::pair{&r.customValues, RegisteredKind::custom}}) {
        for (const QString &value : *values) {
            for (const QString &form : writtenForms(value)) {
                QString folded = form.toCaseFolded();
                if (folded.size() < 2 || seen.contains(folded))
                    continue;
                seen.insert(folded);
                combined->add(RegisteredForm{std::move(folded), kind});
            }
        }
    }
    if (seen.isEmpty()) {
        r.combined.reset();
        return;
    }
    // Longest first so that a value wins over another value that is its prefix.
    auto longestFirst = [](const RegisteredForm &a, const RegisteredForm &b) {
        return a.folded.size() > b.folded.size();
    };
    for (auto &forms : combined->byStart)
        std::stable_sort(forms.begin(), forms.end(), longestFirst);
    r.combined = std::move(combined);
}

void addAddress(Registry &r, const QString &text)
{
    addWithLimit(r.urls, text, LogRedactionManager::maxUrls);
    if (text.contains(QLatin1Char(':'))) {
        QString escapedColons = text;
        escapedColons.replace(QLatin1String(":"), QLatin1String("\\:"));
        addWithLimit(r.urls, escapedColons, LogRedactionManager::maxUrls);
    }
}

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    return -1;
}

// ---------------------------------------------------------------------------
// Sensitive field values

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isOneOf(QChar c, const char *set)
{
    const char16_t u = c.unicode();
    if (u > 0x7f)
        return false;
    for (const char *p = set; *p; ++p)
        if (u == char16_t(*p))
            return true;
    return false;
}

// Follows quoted strings and bracket nesting over the text, so that a field
// value can be told to sit inside a structure (and end at its delimiters).
class StructureScanner
{
public:
    explicit StructureScanner(const QString &text) : m_text(text) {}

    void advanceTo(qsizetype end)
    {
        for (; m_pos < end; ++m_pos)
            step(m_pos);
    }

    bool insideStructure() const
    {
        if (!m_quote.isNull())
            return m_innerBraces > 0 || m_innerBrackets > 0;
        return m_outerBraces > 0 || m_outerBrackets > 0;
    }

private:
    void step(qsizetype i)
    {
        const QChar c = m_text.at(i);
        if (m_quote.isNull()) {
            if (c == QLatin1Char('"')) {
                m_quote = c;
            } else if (c == QLatin1Char('\'')) {
                // An apostrophe inside a word is plain text.
                if (i == 0 || isOneOf(m_text.at(i - 1), "\t\n\r (,:;=[{"))
                    m_quote = c;
            } else {
                adjust(c, m_outerBraces, m_outerBrackets);
            }
            return;
        }
        if (m_escaped) {
            m_escaped = false;
        } else if (c == QLatin1Char('\\')) {
            m_escaped = true;
        } else if (c == m_quote) {
            m_quote = QChar();
            m_innerBraces = 0;
            m_innerBrackets = 0;
        } else {
            adjust(c, m_innerBraces, m_innerBrackets);
        }
    }

    static void adjust(QChar c, int &braces, int &brackets)
    {
        if (c == QLatin1Char('{'))
            ++braces;
        else if (c == QLatin1Char('['))
            ++brackets;
        else if (c == QLatin1Char('}') && braces > 0)
            --braces;
        else if (c == QLatin1Char(']') && brackets > 0)
            --brackets;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    QChar m_quote;
    bool m_escaped = false;
    int m_innerBraces = 0;
    int m_innerBrackets = 0;
    int m_outerBraces = 0;
    int m_outerBrackets = 0;
};

qsizetype quotedValueEnd(const QString &text, qsizetype start, QChar quote)
{
    const qsizetype n = text.size();
    for (qsizetype i = start; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (c == quote || isLineBreak(c))
            return i;
    }
    return n;
}

qsizetype firstOf(const QString &text, qsizetype from, const char *stops)
{
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i)
        if (isOneOf(text.at(i), stops))
            return i;
    return n;
}

// A line break followed by blanks continues a header on the next line
// (folding): the position after the blanks, else `at` itself.
qsizetype afterFold(const QString &text, qsizetype at)
{
    const qsizetype n = text.size();
    qsizetype k = at;
    if (k < n && text.at(k) == QLatin1Char('\r'))
        ++k;
    if (k < n && text.at(k) == QLatin1Char('\n'))
        ++k;
    if (k == at || k >= n || (text.at(k) != QLatin1Char(' ') && text.at(k) != QLatin1Char('\t')))
        return at;
    while (k < n && (text.at(k) == QLatin1Char(' ') || text.at(k) == QLatin1Char('\t')))
        ++k;
    return k;
}

// What a field name is, once it is known to be sensitive.
enum class FieldKind { plain, authorization, cookie, code, sessionId };

qsizetype unquotedValueEnd(const QString &text, qsizetype start, FieldKind kind, bool separatorHasEquals)
{
    // A header (name and colon) may go on on the next line.
    const bool header = !separatorHasEquals;
    qsizetype from = header ? afterFold(text, start) : start;
    if (kind == FieldKind::authorization) {
        // Scheme and credential are replaced together.
        const auto scheme = patterns().authorizationScheme.match(text, from, QRegularExpression::NormalMatch,
                                                                 QRegularExpression::AnchorAtOffsetMatchOption);
        if (scheme.hasMatch())
            from = scheme.capturedEnd();
    }
    const char *stops = kind == FieldKind::cookie ? "\n\r),]}"
            : kind == FieldKind::sessionId        ? "\t\n\r \"&'),;]}#?/"
            : separatorHasEquals                  ? "\t\n\r \"&'),;]}#"
                                                  : "\t\n\r \"&'),;]}";
    qsizetype end = firstOf(text, from, stops);
    // A cookie list folded over several lines is one value.
    while (header && kind == FieldKind::cookie && end < text.size() && afterFold(text, end) > end)
        end = firstOf(text, afterFold(text, end), stops);
    return end;
}

// The first percent-escape of a character that ends an unquoted value ("%26"
// for "&", "%23" for "#", ...) between `start` and `end`, else `end`.
qsizetype encodedStopBefore(const QString &text, qsizetype start, qsizetype end)
{
    for (qsizetype i = text.indexOf(QLatin1Char('%'), start); i >= 0 && i + 2 < end;
         i = text.indexOf(QLatin1Char('%'), i + 1)) {
        bool ok = false;
        const int decoded = QStringView(text).mid(i + 1, 2).toInt(&ok, 16);
        if (ok && decoded < 0x80 && isOneOf(QChar(decoded), "\t\n\r \"&'),;]}#"))
            return i;
    }
    return end;
}

qsizetype structuredValueEnd(const QString &text, qsizetype start)
{
    const qsizetype n = text.size();
    if (!isOneOf(text.at(start), "([{"))
        return firstOf(text, start, "\n\r),;]}");
    int braces = 0, brackets = 0, parens = 0;
    QChar quote;
    for (qsizetype i = start; i < n; ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        const bool level = braces == 0 && brackets == 0 && parens == 0;
        switch (c.unicode()) {
        case u'"':
        case u'\'':
            quote = c;
            break;
        case u'{':
            ++braces;
            break;
        case u'[':
            ++brackets;
            break;
        case u'(':
            ++parens;
            break;
        case u'}':
        case u']':
        case u')': {
            int &depth = c == QLatin1Char('}') ? braces : c == QLatin1Char(']') ? brackets : parens;
            if (depth > 0)
                --depth; // the closer that brings a depth back to 0 belongs to the value
            else if (level)
                return i;
            break;
        }
        case u'\n':
        case u'\r':
        case u',':
        case u';':
            if (level)
                return i;
            break;
        default:
            break;
        }
    }
    return n;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isWordChar(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_';
}
bool isNameChar(char16_t c)
{
    return isWordChar(c) || c == u'-';
}
bool isSchemeChar(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'+' || c == u'.' || c == u'-';
}
bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}
bool isSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool equalsAsciiLower(QStringView text, QLatin1StringView lower)
{
    if (text.size() != lower.size())
        return false;
    for (qsizetype k = 0; k < text.size(); ++k)
        if (asciiLower(text.at(k).unicode()) != char16_t(lower.at(k).unicode()))
            return false;
    return true;
}

bool endsWithAsciiLower(QStringView text, QLatin1StringView lower)
{
    return text.size() >= lower.size() && equalsAsciiLower(text.last(lower.size()), lower);
}

// Whether a field of this name holds a secret, and of which kind: any name
// ending in "token", "secret", "password" or "passwd" (x-plex-token,
// X-MediaBrowser-Token, plexToken, authentication_token, client_secret, ...),
// the credential headers, API keys, short PINs, device and user codes, the
// session ids of servlet and PHP containers, and "code" only as a quoted
// member or a query parameter (a sign-in code, not a status).
std::optional<FieldKind> sensitiveFieldKind(QStringView name, bool codeContext)
{
    using L = QLatin1StringView;
    for (L suffix : {L("token"), L("secret"), L("password"), L("passwd")})
        if (endsWithAsciiLower(name, suffix))
            return FieldKind::plain;
    if (equalsAsciiLower(name, L("authorization")) || equalsAsciiLower(name, L("proxy-authorization")))
        return FieldKind::authorization;
    if (equalsAsciiLower(name, L("cookie")) || equalsAsciiLower(name, L("set-cookie")))
        return FieldKind::cookie;
    for (L exact : {L("x-api-key"), L("apikey"), L("api-key"), L("api_key"), L("pw"), L("pin"), L("devicecode"),
                    L("device-code"), L("device_code"), L("usercode"), L("user-code"), L("user_code")})
        if (equalsAsciiLower(name, exact))
            return FieldKind::plain;
    for (L exact : {L("jsessionid"), L("phpsessid"), L("sessionid"), L("session_id"), L("session-id"), L("sessid")})
        if (equalsAsciiLower(name, exact))
            return FieldKind::sessionId;
    if (codeContext && equalsAsciiLower(name, L("code")))
        return FieldKind::code;
    return std::nullopt;
}

// One pass over a text: at each position the registered values, a URL's user
// information, an IPv4 address, or, at a ":", "=" or "%3D", the field named
// right before it. What was redacted is stepped over, so nothing is looked at
// twice.
class Redactor
{
public:
    // `keepAddresses`: the text is for the user's own screen, where the
    // addresses of their servers are no secret (the log masks them).
    Redactor(const QString &text, const RegisteredIndex *registered, bool keepAddresses = false)
        : m_text(text), m_n(text.size()), m_registered(registered), m_keepAddresses(keepAddresses), m_scanner(text)
    {}

    QString run()
    {
        qsizetype i = 0;
        while (i < m_n) {
            const char16_t c = m_text.at(i).unicode();
            qsizetype next = -1;
            if (m_registered)
                next = registeredAt(i);
            if (next < 0) {
                if (c == u':')
                    next = userInfoAfterScheme(i);
                else if (c == u'@')
                    next = userInfoWithoutScheme(i);
                else if (isAsciiDigit(c) && !m_keepAddresses)
                    next = ipv4At(i);
                else if (c == u'/')
                    next = xtreamPasswordAt(i);
                if (next < 0 && (c == u':' || c == u'=' || (c == u'%' && isEncodedEquals(i))))
                    next = fieldAt(i);
            }
            i = next >= 0 ? next : i + 1;
        }
        if (!m_changed)
            return m_text;
        m_out.append(QStringView(m_text).mid(m_written));
        return m_out;
    }

private:
    QChar at(qsizetype i) const { return i < m_n ? m_text.at(i) : QChar(); }

    // Copies the text up to `from`, writes `replacement`, and goes on at `resume`.
    qsizetype replace(qsizetype from, qsizetype resume, QStringView replacement)
    {
        if (!m_changed) {
            m_out.reserve(m_n + 16);
            m_changed = true;
        }
        m_out.append(QStringView(m_text).mid(m_written, from - m_written));
        m_out.append(replacement);
        m_written = resume;
        return resume;
    }

    bool isEncodedEquals(qsizetype i) const
    {
        return at(i + 1) == QLatin1Char('3') && (at(i + 2) == QLatin1Char('d') || at(i + 2) == QLatin1Char('D'));
    }

    static char16_t foldChar(QChar c)
    {
        const char16_t u = c.unicode();
        if (u < 0x80)
            return asciiLower(u);
        return c.toCaseFolded().unicode();
    }

    // A registered value counts only where it stands whole: a value that
    // begins (ends) with a letter or digit must not have one right before
    // (after) it, so "pass" is hidden in "pw=pass&" but not in "passage".
    qsizetype registeredAt(qsizetype i)
    {
        if (i + 1 >= m_n)
            return -1;
        const char16_t first = foldChar(m_text.at(i));
        const char16_t second = foldChar(m_text.at(i + 1));
        if (!m_registered->mayStartAt(first, second))
            return -1;
        const auto it = m_registered->byStart.constFind(RegisteredIndex::pairKey(first, second));
        if (it == m_registered->byStart.cend())
            return -1;
        const bool joinedBefore = i > 0 && continuesWord(m_text.at(i - 1)) && !escapeEndsAt(i);
        for (const RegisteredForm &form : *it) {
            const qsizetype end = i + form.folded.size();
            if (m_keepAddresses && form.kind == RegisteredKind::url)
                continue;
            if (!matchesFolded(i, form.folded))
                continue;
            if (joinedBefore && continuesWord(form.folded.front()))
                continue;
            if (end < m_n && continuesWord(m_text.at(end)) && continuesWord(form.folded.back()))
                continue;
            return replace(i, end, replacementFor(form.kind));
        }
        return -1;
    }

    static bool continuesWord(QChar c) { return c == QLatin1Char('_') || c.isLetterOrNumber() || c.isMark(); }

    static bool isHexDigit(QChar c)
    {
        const char16_t u = c.unicode();
        return isAsciiDigit(u) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    }

    // Whether the text right before `i` is an escape ("%2F", "\n", "\u0026"),
    // after which a value stands on its own although a letter precedes it.
    bool escapeEndsAt(qsizetype i) const
    {
        if (i >= 3 && m_text.at(i - 3) == QLatin1Char('%') && isHexDigit(m_text.at(i - 2))
            && isHexDigit(m_text.at(i - 1)))
            return true;
        if (i >= 2 && m_text.at(i - 2) == QLatin1Char('\\'))
            return true;
        if (i < 6 || m_text.at(i - 6) != QLatin1Char('\\') || m_text.at(i - 5) != QLatin1Char('u'))
            return false;
        for (qsizetype k = i - 4; k < i; ++k)
            if (!isHexDigit(m_text.at(k)))
                return false;
        return true;
    }

    bool matchesFolded(qsizetype i, const QString &folded) const
    {
        const qsizetype size = folded.size();
        if (size > m_n - i)
            return false;
        const QChar *d = m_text.constData() + i;
        const QChar *f = folded.constData();
        for (qsizetype k = 2; k < size; ++k) {
            if (d[k] != f[k] && foldChar(d[k]) != f[k].unicode())
                return false;
        }
        return true;
    }

    static QStringView replacementFor(RegisteredKind kind)
    {
        switch (kind) {
        case RegisteredKind::token:
            return kRedactedToken;
        case RegisteredKind::url:
            return kRedactedUrl;
        case RegisteredKind::custom:
            break;
        }
        return kRedacted;
    }

    // "scheme://user:password@host": everything up to the authority's last
    // "@" (a password may hold "@" itself).
    qsizetype userInfoAfterScheme(qsizetype colon)
    {
        if (at(colon + 1) != QLatin1Char('/') || at(colon + 2) != QLatin1Char('/'))
            return -1;
        qsizetype s = colon;
        while (s > 0 && isSchemeChar(m_text.at(s - 1).unicode()))
            --s;
        bool scheme = false;
        for (qsizetype k = s; k < colon && !scheme; ++k)
            scheme = isAsciiLetter(m_text.at(k).unicode()) && (k == 0 || !isWordChar(m_text.at(k - 1).unicode()));
        if (!scheme)
            return -1;
        const qsizetype start = colon + 3;
        qsizetype lastAt = -1;
        for (qsizetype k = start; k < m_n; ++k) {
            const char16_t c = m_text.at(k).unicode();
            if (c == u'/' || c == u'?' || c == u'#' || isSpace(c))
                break;
            if (c == u'@')
                lastAt = k;
        }
        if (lastAt <= start)
            return -1;
        replace(start, lastAt, kRedacted);
        return lastAt + 1;
    }

    // "user:password@host" with no scheme before it ("//user:password@host"
    // too): the word before the "@" holds a colon with text on both sides,
    // and a host follows.
    qsizetype userInfoWithoutScheme(qsizetype atSign)
    {
        const char16_t host = at(atSign + 1).unicode();
        if (!(isAsciiLetter(host) || isAsciiDigit(host) || host == u'['))
            return -1;
        qsizetype s = atSign;
        qsizetype colon = -1;
        while (s > m_written) {
            const char16_t c = m_text.at(s - 1).unicode();
            if (c == u'/' || c == u'?' || c == u'#' || c == u'@' || c == u'"' || c == u'\'' || c == u'<' || c == u'('
                || isSpace(c))
                break;
            if (c == u':')
                colon = s - 1;
            --s;
        }
        if (colon <= s || colon + 1 >= atSign)
            return -1;
        replace(s, atSign, kRedacted);
        return atSign + 1;
    }

    // The end of the path segment that starts at `from`.
    qsizetype segmentEnd(qsizetype from) const
    {
        qsizetype k = from;
        while (k < m_n && !isSpace(m_text.at(k).unicode()) && !isOneOf(m_text.at(k), "/?#\"'<>"))
            ++k;
        return k;
    }

    // An IPTV panel's stream path carries the account in its segments
    // ("/live/<user>/<password>/<id>.ts", also movie, series and timeshift):
    // the password segment, however short.
    qsizetype xtreamPasswordAt(qsizetype slash)
    {
        static const QLatin1StringView kinds[] = {QLatin1StringView("live/"), QLatin1StringView("movie/"),
                                                  QLatin1StringView("series/"), QLatin1StringView("timeshift/")};
        const QStringView rest = QStringView(m_text).mid(slash + 1);
        for (const QLatin1StringView kind : kinds) {
            if (!rest.startsWith(kind, Qt::CaseInsensitive))
                continue;
            const qsizetype user = slash + 1 + kind.size();
            const qsizetype userEnd = segmentEnd(user);
            if (userEnd == user || at(userEnd) != QLatin1Char('/'))
                return -1;
            const qsizetype password = userEnd + 1;
            const qsizetype passwordEnd = segmentEnd(password);
            if (passwordEnd == password || at(passwordEnd) != QLatin1Char('/')
                || QStringView(m_text).mid(password).startsWith(kRedacted))
                return -1;
            return replace(password, passwordEnd, kRedacted);
        }
        return -1;
    }

    // An IPv4 address (dots or dashes, as in "10-1-2-3.plex.direct"): its inner
    // octets become "x".
    qsizetype ipv4At(qsizetype i)
    {
        if (i > 0 && isWordChar(m_text.at(i - 1).unicode()))
            return -1;
        qsizetype k = i;
        std::array<qsizetype, 4> starts{}, ends{};
        QChar separator;
        for (int octet = 0; octet < 4; ++octet) {
            starts[octet] = k;
            while (k < m_n && k - starts[octet] < 4 && isAsciiDigit(m_text.at(k).unicode()))
                ++k;
            const qsizetype length = k - starts[octet];
            if (length < 1 || length > 3)
                return -1;
            ends[octet] = k;
            if (octet == 3)
                break;
            const QChar c = at(k);
            if (octet == 0) {
                if (c != QLatin1Char('.') && c != QLatin1Char('-'))
                    return -1;
                separator = c;
            } else if (c != separator) {
                return -1;
            }
            ++k;
        }
        if (k < m_n && isWordChar(m_text.at(k).unicode()))
            return -1;
        QString masked = m_text.mid(starts[0], ends[0] - starts[0]);
        masked += separator;
        masked += QLatin1Char('x');
        masked += separator;
        masked += QLatin1Char('x');
        masked += separator;
        masked += QStringView(m_text).mid(starts[3], ends[3] - starts[3]);
        return replace(i, k, masked);
    }

    // The field whose separator (":", "=" or "%3D") is at `sep`.
    qsizetype fieldAt(qsizetype sep)
    {
        const bool encodedSeparator = m_text.at(sep) == QLatin1Char('%');
        const bool equals = encodedSeparator || m_text.at(sep) == QLatin1Char('=');
        qsizetype valueAt = sep + (encodedSeparator ? 3 : 1);

        // Backwards: blanks, a closing quote, the name, an opening quote, the lead.
        qsizetype j = sep;
        while (j > 0 && isBlank(m_text.at(j - 1).unicode()))
            --j;
        bool closingQuote = false;
        if (j > 0 && (m_text.at(j - 1) == QLatin1Char('"') || m_text.at(j - 1) == QLatin1Char('\''))) {
            closingQuote = true;
            --j;
        }
        const qsizetype nameEnd = j;
        while (j > 0 && isNameChar(m_text.at(j - 1).unicode()))
            --j;
        // After an encoded "?" or "&" ("%3F", "%26") the name starts behind it.
        bool encodedLead = false;
        if (j > 0 && m_text.at(j - 1) == QLatin1Char('%') && nameEnd - j > 2
            && (equalsAsciiLower(QStringView(m_text).mid(j, 2), QLatin1StringView("3f"))
                || equalsAsciiLower(QStringView(m_text).mid(j, 2), QLatin1StringView("26")))) {
            encodedLead = true;
            j += 2;
        }
        const qsizetype nameStart = j;
        if (nameStart == nameEnd)
            return -1;
        const QStringView name = QStringView(m_text).mid(nameStart, nameEnd - nameStart);

        // A MediaBrowser authorization's Token="..." attribute, wherever it stands.
        if (equals && !encodedSeparator && at(sep + 1) == QLatin1Char('"') && !closingQuote
            && endsWithAsciiLower(name, QLatin1StringView("token"))) {
            const qsizetype close = m_text.indexOf(QLatin1Char('"'), sep + 2);
            if (close > sep + 2)
                return replace(sep + 2, close, kRedacted);
        }

        bool openingQuote = false;
        if (!encodedLead && j > 0 && (m_text.at(j - 1) == QLatin1Char('"') || m_text.at(j - 1) == QLatin1Char('\''))) {
            openingQuote = true;
            --j;
        }
        // The lead: the start of the text, a blank or a delimiter, or the
        // encoded "?" or "&" of a query inside an encoded URL.
        QChar lead;
        if (!encodedLead && j > 0) {
            const char16_t c = m_text.at(j - 1).unicode();
            if (isSpace(c) || isOneOf(QChar(c), "?&{},;[("))
                lead = QChar(c);
            else if (j >= 3 && m_text.at(j - 3) == QLatin1Char('%')
                     && (equalsAsciiLower(QStringView(m_text).mid(j - 2, 2), QLatin1StringView("3f"))
                         || equalsAsciiLower(QStringView(m_text).mid(j - 2, 2), QLatin1StringView("26"))))
                encodedLead = true;
            else
                return -1;
        }
        const bool queryLead = lead == QLatin1Char('?') || lead == QLatin1Char('&');
        const bool codeContext = (openingQuote && nameStart == j + 1) || queryLead || encodedLead;
        const std::optional<FieldKind> kind = sensitiveFieldKind(name, codeContext);
        if (!kind)
            return -1;

        while (valueAt < m_n && isBlank(m_text.at(valueAt).unicode()))
            ++valueAt;
        m_scanner.advanceTo(std::min(valueAt, m_n));
        // A JSON member's value may stand on the next line.
        if (!equals && (openingQuote || closingQuote || m_scanner.insideStructure())) {
            while (valueAt < m_n && isSpace(m_text.at(valueAt).unicode()))
                ++valueAt;
            m_scanner.advanceTo(valueAt);
        }
        if (valueAt >= m_n || QStringView(m_text).mid(valueAt).startsWith(kRedacted))
            return -1;

        const QChar first = m_text.at(valueAt);
        // A query inside an encoded URL: its delimiters are encoded too.
        const bool encoded = encodedLead || encodedSeparator;
        const bool query = encoded || queryLead;
        qsizetype start = valueAt;
        qsizetype end;
        if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
            start = valueAt + 1;
            end = quotedValueEnd(m_text, start, first);
        } else {
            if (*kind == FieldKind::authorization
                && QStringView(m_text).mid(valueAt, 12).compare(QLatin1String("mediabrowser"), Qt::CaseInsensitive)
                        == 0)
                return -1; // its token attribute is found on its own
            if (*kind == FieldKind::code && !query)
                return -1; // a number under "code" is a status, not a sign-in code
            bool structured;
            if (lead == QLatin1Char('{') || lead == QLatin1Char('['))
                structured = true;
            else if (query)
                structured = false;
            else
                structured = m_scanner.insideStructure();
            end = structured ? structuredValueEnd(m_text, start) : unquotedValueEnd(m_text, start, *kind, equals);
            if (encoded)
                end = encodedStopBefore(m_text, start, end);
        }
        if (start >= end)
            return -1;
        return replace(start, end, kRedacted);
    }

    const QString &m_text;
    const qsizetype m_n;
    const RegisteredIndex *m_registered;
    const bool m_keepAddresses;
    StructureScanner m_scanner;
    QString m_out;
    qsizetype m_written = 0;
    bool m_changed = false;
};

} // namespace

QString LogRedactionManager::redact(const QString &text)
{
    if (text.isEmpty())
        return text;
    const std::shared_ptr<const RegisteredIndex> registered = currentCombined();
    return Redactor(text, registered.get()).run();
}

QString LogRedactionManager::redactForScreen(const QString &text)
{
    if (text.isEmpty())
        return text;
    const std::shared_ptr<const RegisteredIndex> registered = currentCombined();
    return Redactor(text, registered.get(), true).run();
}

QString LogRedactionManager::redactThenCut(const QString &text, qsizetype maxChars)
{
    const QString redacted = redact(text);
    if (redacted.size() <= maxChars)
        return redacted;
    return redacted.left(std::max<qsizetype>(0, maxChars)) + QStringLiteral("…");
}

void LogRedactionManager::registerServerUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return;
    const QRegularExpression &ipv4Host = patterns().ipv4Host;
    const QUrl uri(trimmed, QUrl::StrictMode);
    const QString host = uri.isValid() ? uri.host() : QString();
    if (!host.isEmpty() && ipv4Host.match(host).hasMatch())
        return; // IPv4 addresses are masked anyway
    if (!uri.isValid() && ipv4Host.match(trimmed).hasMatch())
        return;

    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    const QString stripped = stripTrailingSlash(trimmed);
    if (!stripped.isEmpty()) {
        addAddress(r, stripped);
        addAddress(r, stripped + QLatin1Char('/'));
    }
    if (!host.isEmpty()) {
        const QString scheme = uri.scheme().isEmpty() ? QStringLiteral("https") : uri.scheme().toLower();
        QString origin = scheme + QLatin1String("://");
        origin += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        const int port = uri.port();
        if (port >= 0 && port != defaultPort(scheme))
            origin += QLatin1Char(':') + QString::number(port);
        addAddress(r, origin);
    }
    r.stale = true;
}

void LogRedactionManager::registerToken(const QString &token)
{
    const QString trimmed = token.trimmed();
    if (trimmed.size() < minRegisteredLength)
        return;
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    addWithLimit(r.tokens, trimmed, maxTokens);
    const QString encoded = QString::fromLatin1(encodeQueryComponent(trimmed));
    if (encoded != trimmed)
        addWithLimit(r.tokens, encoded, maxTokens);
    r.stale = true;
}

void LogRedactionManager::registerServer(const QString &url, const QString &token)
{
    registerServerUrl(url);
    registerToken(token);
}

void LogRedactionManager::registerCustomValue(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.size() < minRegisteredLength)
        return;
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    addWithLimit(r.customValues, trimmed, maxCustomValues);
    r.stale = true;
}

void LogRedactionManager::clearTrackedValues()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    r.tokens.clear();
    r.urls.clear();
    r.customValues.clear();
    r.combined.reset();
    r.stale = false;
}

QStringList LogRedactionManager::trackedTokens()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    return r.tokens;
}

QStringList LogRedactionManager::trackedUrls()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    return r.urls;
}

QStringList LogRedactionManager::trackedCustomValues()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    return r.customValues;
}

} // namespace zorvan
