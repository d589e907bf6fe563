/*
 * Masks sensitive parts of a text in a fixed series of passes: IPv4 addresses, quoted token
 * attributes, values of fields with telling names, values registered at run time, and user info in
 * URLs. The fixed patterns are compiled once and shared; the registered values live in one
 * registry behind a mutex. Registering changes that registry and marks its combined pattern stale,
 * and the next redaction rebuilds the pattern under the lock, then matches outside it. Field
 * values are found by a pattern that stops where the value begins, after which hand-written
 * scanners look for its end.
 */
#include "app/utils/log_redaction_manager.h"

#include "app/utils/url_utils.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace zorvan {

namespace {

// redact spells the same mark out in its own replacement texts, and redactSensitiveFields looks
// for it to recognize a value already masked, so the spellings must stay equal.
const QString kRedacted = QStringLiteral("[REDACTED]");
const QString kRedactedToken = QStringLiteral("[REDACTED_TOKEN]");
const QString kRedactedUrl = QStringLiteral("[REDACTED_URL]");

struct FixedPatterns {
    QRegularExpression ipv4{QStringLiteral(R"(\b(\d{1,3})([.-])(\d{1,3})\2(\d{1,3})\2(\d{1,3})\b)")};
    QRegularExpression mediaBrowserTokenHeader{QStringLiteral(R"(Token="[^"]+")"),
                                               QRegularExpression::CaseInsensitiveOption};
    // Any name ending in "token", "secret", "password" or "passwd" (x-plex-token,
    // X-MediaBrowser-Token, plexToken, authentication_token, client_secret, ...);
    // "code" only as a quoted member or a query parameter (a sign-in code, not a
    // status). A query inside an encoded URL counts too ("%3F", "%26", "%3D").
    QRegularExpression sensitiveField{
        QStringLiteral(R"((^|[\s?&{},;\[(]|%3f|%26)(["']?))"
                       R"((authorization|proxy-authorization|cookie|set-cookie|x-api-key|api[-_]?key|)"
                       R"([a-z0-9_-]*(?:token|secret|password|passwd)|pw|pin|device[-_]?code|user[-_]?code|)"
                       R"((?<=["'?&])code|(?<=%3f|%26)code))"
                       R"((["']?)([ \t]*(?:[:=]|%3d)[ \t]*))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption};
    QRegularExpression authorizationScheme{QStringLiteral(R"((?:Bearer|Basic)[ \t]+)"),
                                           QRegularExpression::CaseInsensitiveOption};
    // Up to the authority's last "@": a password may hold "@" itself.
    QRegularExpression urlUserInfo{QStringLiteral(R"(\b([a-z][a-z0-9+.-]*://)([^/?#\s]+)@)"),
                                   QRegularExpression::CaseInsensitiveOption};
    // Anchored at both ends, so it accepts a host only when the whole of it is an address.
    QRegularExpression ipv4Host{QStringLiteral(R"(^\d{1,3}([.-]\d{1,3}){3}$)")};

    FixedPatterns()
    {
        // Compiles the patterns now instead of during the first matches.
        for (auto *re : {&ipv4, &mediaBrowserTokenHeader, &sensitiveField, &authorizationScheme, &urlUserInfo,
                         &ipv4Host})
            re->optimize();
    }
};

const FixedPatterns &patterns()
{
    // Built on the first call; the language makes that initialization happen once even when
    // threads race for it.
    static const FixedPatterns p;
    return p;
}

enum class RegisteredKind { token, url, custom };

// The registered values compiled into one pattern; immutable once built, so a
// redaction can keep using it while a registration builds the next one. The
// match ignores letter case, so every form is kept case-folded with the kind of
// the value it was written from.
struct CombinedPattern {
    // An alternation of the escaped forms, longest first.
    QRegularExpression pattern;
    // Looked up with the case-folded match to choose the mark that replaces it.
    QHash<QString, RegisteredKind> kinds;
};

// The lock guards all the other fields. The lists run from oldest to newest, and a null `combined`
// that is not stale means there is nothing to match.
struct Registry {
    QMutex lock;
    QStringList tokens;
    QStringList urls;
    QStringList customValues;
    std::shared_ptr<const CombinedPattern> combined;
    bool stale = false; // the sets changed since `combined` was built
};

Registry &registry()
{
    static Registry r;
    return r;
}

void rebuildCombined(Registry &r);

// Registrations only mark the pattern stale; the next redaction compiles it
// once, so a burst of registrations costs one compilation.
std::shared_ptr<const CombinedPattern> currentCombined()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    if (r.stale)
        rebuildCombined(r);
    // The copied pointer keeps this pattern alive after the lock is released, so matching does not
    // block registrations.
    return r.combined;
}

// A text already present keeps its place; otherwise the oldest entries make room.
void addWithLimit(QStringList &set, const QString &text, int limit)
{
    if (set.contains(text))
        return;
    // Room is made before appending: with a limit of 3, adding d to a, b, c leaves b, c, d.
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
    // Backslashes go first; otherwise those added in front of quotes would be doubled as well.
    json.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    QString jsonSlashes = json;
    jsonSlashes.replace(QLatin1Char('/'), QLatin1String("\\/"));
    QStringList forms{value, QString::fromLatin1(encodeQueryComponent(value)),
                      QString::fromLatin1(QUrl::toPercentEncoding(value)), json, jsonSlashes};
    // A value of plain letters and digits yields the same text five times, and one is enough.
    forms.removeDuplicates();
    return forms;
}

// Caller holds the registry lock.
void rebuildCombined(Registry &r)
{
    r.stale = false;
    auto combined = std::make_shared<CombinedPattern>();
    QStringList all;
    // Tokens first: a form shared with an address or a custom value reads as a token.
    for (const auto &[values, kind] : {std::pair{&r.tokens, RegisteredKind::token},
                                       std::pair{&r.urls, RegisteredKind::url},
                                       std::pair{&r.customValues, RegisteredKind::custom}}) {
        for (const QString &value : *values) {
            for (const QString &form : writtenForms(value)) {
                // Forms that differ only in case share one key, since the pattern ignores case and
                // one alternative covers them.
                const QString folded = form.toCaseFolded();
                if (combined->kinds.contains(folded))
                    continue;
                combined->kinds.insert(folded, kind);
                all.append(form);
            }
        }
    }
    // An empty alternation would match the empty string at every position, so no values means no
    // pattern at all.
    if (all.isEmpty()) {
        r.combined.reset();
        return;
    }
    // Longest first so that a value wins over another value that is its prefix.
    std::stable_sort(all.begin(), all.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList escaped;
    escaped.reserve(all.size());
    // Escaping makes the characters of a value literal: the dot in "a.b" must not match "axb".
    for (const QString &value : all)
        escaped.append(QRegularExpression::escape(value));
    combined->pattern.setPattern(escaped.join(QLatin1Char('|')));
    combined->pattern.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    combined->pattern.optimize();
    // Redactions that already hold the previous pattern finish with it.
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
    // No real port equals -1, so for other schemes an explicit port is kept in the origin.
    return -1;
}

// ---------------------------------------------------------------------------
// Sensitive field values

bool isLineBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

// `set` is a zero-terminated list of ASCII characters; a character beyond ASCII is in no set.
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
class StructureScanner {
public:
    explicit StructureScanner(const QString &text) : m_text(text) {}

    // Characters before `end` are consumed and the one at `end` is not; a position already passed
    // changes nothing.
    void advanceTo(qsizetype end)
    {
        for (; m_pos < end; ++m_pos)
            step(m_pos);
    }

    bool insideStructure() const
    {
        // Within a quoted string only the brackets opened in that string count, whatever surrounds
        // it.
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
        // The character after a backslash is passed over, so \" does not close the string.
        if (m_escaped) {
            m_escaped = false;
        } else if (c == QLatin1Char('\\')) {
            m_escaped = true;
        } else if (c == m_quote) {
            // Brackets left open in a string end with it and must not leak into the next one.
            m_quote = QChar();
            m_innerBraces = 0;
            m_innerBrackets = 0;
        } else {
            adjust(c, m_innerBraces, m_innerBrackets);
        }
    }

    static void adjust(QChar c, int &braces, int &brackets)
    {
        // A closer without an opener is ignored, so a stray "}" cannot drive a depth below 0 and
        // hide a later "{".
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

// `start` is the position after the opening quote. The result is the position of the closing
// quote, or of a line break or the text's end when the quote is never closed, and is not part of
// the value.
qsizetype quotedValueEnd(const QString &text, qsizetype start, QChar quote)
{
    const qsizetype n = text.size();
    for (qsizetype i = start; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            // Skips the escaped character; after a trailing backslash this passes the end, and the
            // loop stops.
            ++i;
            continue;
        }
        if (c == quote || isLineBreak(c))
            return i;
    }
    return n;
}

// Gives the text's size when no stop follows, so the value then runs to the end.
qsizetype firstOf(const QString &text, qsizetype from, const char *stops)
{
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i)
        if (isOneOf(text.at(i), stops))
            return i;
    return n;
}

// `field` must be in lower case, as the names are compared exactly.
qsizetype unquotedValueEnd(const QString &text, qsizetype start, const QString &field, bool separatorHasEquals)
{
    qsizetype from = start;
    if (field == QLatin1String("authorization") || field == QLatin1String("proxy-authorization")) {
        // Scheme and credential are replaced together.
        const auto scheme = patterns().authorizationScheme.match(text, start, QRegularExpression::NormalMatch,
                                                                 QRegularExpression::AnchorAtOffsetMatchOption);
        // Without this step the space in "Bearer abc" would end the value and leave "abc"
        // readable.
        if (scheme.hasMatch())
            from = scheme.capturedEnd();
    }
    // Cookies hold several pairs, as in "a=1; b=2", so spaces and semicolons do not end the value
    // here.
    if (field == QLatin1String("cookie") || field == QLatin1String("set-cookie"))
        return firstOf(text, from, "\n\r),]}");
    // After "=" a "#" may begin a URL's fragment and ends the value; after ":" it belongs to the
    // value.
    return firstOf(text, from, separatorHasEquals ? "\t\n\r \"&'),;]}#" : "\t\n\r \"&'),;]}");
}

// The first percent-escape of a character that ends an unquoted value ("%26"
// for "&", "%23" for "#", ...) between `start` and `end`, else `end`.
qsizetype encodedStopBefore(const QString &text, qsizetype start, qsizetype end)
{
    // The escape must lie wholly before `end`. One for another character, such as "%2F", is passed
    // over and the search goes on.
    for (qsizetype i = text.indexOf(QLatin1Char('%'), start); i >= 0 && i + 2 < end;
         i = text.indexOf(QLatin1Char('%'), i + 1)) {
        bool ok = false;
        const int decoded = QStringView(text).mid(i + 1, 2).toInt(&ok, 16);
        if (ok && decoded < 0x80 && isOneOf(QChar(decoded), "\t\n\r \"&'),;]}#"))
            return i;
    }
    return end;
}

// Finds the end of a value inside brackets or braces. A value that opens a group itself runs over
// nested groups and quoted strings to the first delimiter at its own level: from "[a, b], c" it
// takes "[a, b]". `start` must lie inside the text.
qsizetype structuredValueEnd(const QString &text, qsizetype start)
{
    const qsizetype n = text.size();
    // A plain value may contain spaces here: "a b, c" ends at the comma.
    if (!isOneOf(text.at(start), "([{"))
        return firstOf(text, start, "\n\r),;]}");
    int braces = 0, brackets = 0, parens = 0;
    QChar quote;
    for (qsizetype i = start; i < n; ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            // An escaped quote does not close the string, and delimiters inside the string do not
            // count.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        // Taken before the switch changes a depth, so it describes the nesting in front of this
        // character.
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
            // Each kind of closer lowers only its own depth. One without an opener ends the value
            // at the outer level, where it belongs to the surrounding structure, and is passed
            // over deeper down.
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

// Walks the field matches from left to right and copies the text between values, so names,
// separators and quotes stay and only the values change. `written` is the position in `text` up to
// which `result` is complete.
QString redactSensitiveFields(const QString &text)
{
    const qsizetype n = text.size();
    QString result;
    qsizetype written = 0;
    bool changed = false;
    StructureScanner scanner(text);
    auto it = patterns().sensitiveField.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < written)
            continue; // inside a value already redacted
        const qsizetype valueAt = m.capturedEnd();
        // Nothing follows the separator, or the mark is there from an earlier redaction; its "["
        // would otherwise be read as the start of a list.
        if (valueAt >= n || QStringView(text).mid(valueAt).startsWith(kRedacted))
            continue;
        // Matches arrive in ascending order, as the scanner needs.
        scanner.advanceTo(valueAt);
        const QString field = m.captured(3).toLower();
        const QChar first = text.at(valueAt);
        const QStringView lead = m.capturedView(1);
        const QStringView separator = m.capturedView(5);
        // A query inside an encoded URL: its delimiters are encoded too.
        const bool encoded = lead.startsWith(QLatin1Char('%')) || separator.contains(QLatin1Char('%'));
        const bool query = encoded || lead == QLatin1String("?") || lead == QLatin1String("&");
        qsizetype start = valueAt;
        qsizetype end;
        if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
            // The quotes stay: "token":"abc" becomes "token":"[REDACTED]".
            start = valueAt + 1;
            end = quotedValueEnd(text, start, first);
        } else {
            if (field == QLatin1String("authorization")
                && QStringView(text).mid(valueAt, 12).compare(QLatin1String("mediabrowser"), Qt::CaseInsensitive)
                       == 0)
                continue; // that header's token attribute was blanked already
            // {"code":404} stays readable while ?code=404 is masked; a quoted value has taken the
            // branch above and is masked in either case.
            if (field == QLatin1String("code") && !query)
                continue; // a number under "code" is a status, not a sign-in code
            bool structured;
            // An opening bracket right before the name settles it without the scanner's count, and
            // a query value ends at URL delimiters whatever surrounds the URL.
            if (lead == QLatin1String("{") || lead == QLatin1String("["))
                structured = true;
            else if (query)
                structured = false;
            else
                structured = scanner.insideStructure();
            const bool afterEquals = separator.contains(QLatin1Char('=')) || encoded;
            end = structured ? structuredValueEnd(text, start) : unquotedValueEnd(text, start, field, afterEquals);
            // In "%3Ftoken%3Dabc%26x%3D1" the plain scan runs to the end of the text; the encoded
            // "&" cuts the value down to "abc".
            if (encoded)
                end = encodedStopBefore(text, start, end);
        }
        // An empty value, as in "?token=&x=1", leaves nothing to mask.
        if (start < end) {
            if (!changed)
                result.reserve(n);
            // Carries over everything since the last value, including this field's name and
            // separator.
            result.append(QStringView(text).mid(written, start - written));
            result.append(kRedacted);
            written = end;
            changed = true;
        }
    }
    if (!changed)
        return text;
    // The rest after the last value.
    result.append(QStringView(text).mid(written));
    return result;
}

// Replaces each registered form with the mark of its kind. At any position the pattern takes the
// first alternative that fits, which is the longest because of the order set in rebuildCombined.
QString replaceRegistered(const QString &text, const CombinedPattern &combined)
{
    auto it = combined.pattern.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype written = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0)
            continue;
        result.append(QStringView(text).mid(written, m.capturedStart() - written));
        // The pattern and case folding may disagree on unusual letters; a match whose key is not
        // found is still masked, with the general mark.
        switch (combined.kinds.value(m.captured().toCaseFolded(), RegisteredKind::custom)) {
        case RegisteredKind::token: result.append(kRedactedToken); break;
        case RegisteredKind::url: result.append(kRedactedUrl); break;
        case RegisteredKind::custom: result.append(kRedacted); break;
        }
        written = m.capturedEnd();
    }
    result.append(QStringView(text).mid(written));
    return result;
}

// Cheap pre-checks that let a line skip a pattern that cannot match it.
bool mayHoldIpv4(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    for (qsizetype i = 1; i + 1 < n; ++i) {
        if ((d[i] == QLatin1Char('.') || d[i] == QLatin1Char('-')) && d[i - 1].isDigit() && d[i + 1].isDigit())
            return true;
    }
    return false;
}

// Looks for "token" directly before =", the one shape the attribute pattern matches, in any case.
bool mayHoldTokenAttribute(const QString &text)
{
    for (qsizetype at = text.indexOf(QLatin1String("=\"")); at >= 0; at = text.indexOf(QLatin1String("=\""), at + 1)) {
        if (at >= 5 && QStringView(text).mid(at - 5, 5).compare(QLatin1String("token"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// The order of the passes matters. Registered addresses are matched before user info is masked,
// because an address registered with a user name would no longer be found afterwards.
QString LogRedactionManager::redact(const QString &text)
{
    if (text.isEmpty())
        return text;
    const FixedPatterns &p = patterns();
    QString out = text;
    if (mayHoldIpv4(out))
        out.replace(p.ipv4, QStringLiteral("\\1\\2x\\2x\\2\\5"));
    if (mayHoldTokenAttribute(out))
        out.replace(p.mediaBrowserTokenHeader, QStringLiteral("Token=\"[REDACTED]\""));
    // Every separator of the field pattern contains one of these three.
    if (out.contains(QLatin1Char(':')) || out.contains(QLatin1Char('='))
        || out.contains(QLatin1String("%3d"), Qt::CaseInsensitive))
        out = redactSensitiveFields(out);
    // Null when nothing is registered.
    if (const auto combined = currentCombined())
        out = replaceRegistered(out, *combined);
    if (out.contains(QLatin1Char('@')) && out.contains(QLatin1String("://")))
        out.replace(p.urlUserInfo, QStringLiteral("\\1[REDACTED]@"));
    return out;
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
        // An address such as "//host" has no scheme and gets an https origin.
        const QString scheme = uri.scheme().isEmpty() ? QStringLiteral("https") : uri.scheme().toLower();
        QString origin = scheme + QLatin1String("://");
        // QUrl gives an IPv6 host without its brackets, which a written URL needs.
        origin += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        const int port = uri.port();
        // The scheme's own port is left out, as it usually is in written URLs.
        if (port >= 0 && port != defaultPort(scheme))
            origin += QLatin1Char(':') + QString::number(port);
        addAddress(r, origin);
    }
    // Set under the same lock as the lists, so no redaction can see the new values without
    // rebuilding.
    r.stale = true;
}

// Stores the trimmed token and, when it differs, its query-encoded form; each takes a place of the
// limit, so such a token pushes out older ones sooner.
void LogRedactionManager::registerToken(const QString &token)
{
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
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
    // Each call takes the lock itself. The mutex is not recursive, so it must not be held here.
    registerServerUrl(url);
    registerToken(token);
}

// Only the trimmed text is listed; its encoded and escaped forms are added when the pattern is
// built.
void LogRedactionManager::registerCustomValue(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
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
    // With the lists empty, no pattern is the up-to-date state, so nothing is left stale. A
    // redaction already running keeps its own pointer.
    r.combined.reset();
    r.stale = false;
}

QStringList LogRedactionManager::trackedTokens()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    // The copy is made before the lock is released, so later registrations do not change the
    // caller's list. It includes the encoded forms.
    return r.tokens;
}

QStringList LogRedactionManager::trackedUrls()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    // Holds the derived entries as well: slash variants, origins and "\:" forms.
    return r.urls;
}

QStringList LogRedactionManager::trackedCustomValues()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    return r.customValues;
}

} // namespace zorvan
