/*
 * Parses a playlist that arrives in chunks and hands over each entry when its address line is
 * complete. The line splitter calls handleLine for each line; directives fill the pending fields,
 * and the next line that is neither empty nor starts with "#" takes them all and serves as the
 * address. Guide addresses and the count of skipped lines build up over the whole stream and come
 * back from close, which must follow the last add. M3uChannelIds separately makes ids and keeps
 * count of those it has issued.
 */
#include "app/iptv/core/m3u/m3u_parser.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/input/strict_int.h"
#include "app/iptv/core/models/value_hash.h"
#include "app/iptv/core/redaction/redacted_host.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/utils/text/optional_text.h"

#include <QCryptographicHash>
#include <QUrl>

namespace zorvan {

namespace {

bool isKeyChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
}

// Ends a value written without quotes. The comma isn't among these characters, so
// url-tvg=a.xml,b.xml in a header line stays one value, which addEpgUrls then splits.
bool isValueEnd(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == u' ' || u == u'"';
}

bool startsWithDirective(const QString &line, QLatin1String directive)
{
    return line.startsWith(directive, Qt::CaseInsensitive);
}

// The trimmed value under `key`, absent when missing or empty.
std::optional<QString> attribute(const QHash<QString, QString> &attributes, const QString &key)
{
    const auto found = attributes.constFind(key);
    if (found == attributes.constEnd())
        return std::nullopt;
    QString value = found->trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// The headers a playlist may set, under the names it writes them with: the
// "#EXTINF" attributes and the "#EXTVLCOPT:" options. No other name reaches
// a request.
struct HeaderName
{
    QLatin1String name;
    // A pointer to member lets one table row name both the written header and the field it fills,
    // so the loops need no branch for each header.
    std::optional<QString> StreamHeaders::*field;
};
// Order counts, since entryFor walks the rows from the top: a valid "http-user-agent" replaces
// what "user-agent" gave.
constexpr HeaderName kHeaderAttributes[] = {
        {QLatin1String("user-agent"), &StreamHeaders::userAgent},
        {QLatin1String("http-user-agent"), &StreamHeaders::userAgent},
        {QLatin1String("referrer"), &StreamHeaders::referrer},
        {QLatin1String("http-referrer"), &StreamHeaders::referrer},
        {QLatin1String("http-origin"), &StreamHeaders::origin},
};
constexpr HeaderName kHeaderOptions[] = {
        {QLatin1String("http-user-agent"), &StreamHeaders::userAgent},
        {QLatin1String("http-referrer"), &StreamHeaders::referrer},
        {QLatin1String("http-origin"), &StreamHeaders::origin},
};

// The headers a stream address may carry after a "|" as players read them
// ("http://host/a.m3u8|Referer=http://site/&User-Agent=Box"): the names in
// any case, each value percent-decoded and stripped of its quotes.
constexpr HeaderName kPipeHeaders[] = {
        {QLatin1String("user-agent"), &StreamHeaders::userAgent},
        {QLatin1String("referer"), &StreamHeaders::referrer},
        {QLatin1String("referrer"), &StreamHeaders::referrer},
        {QLatin1String("origin"), &StreamHeaders::origin},
};

// Splits "address|Name=value&Name=value" into the address and its headers;
// an address without "|" is left as it is.
QString takePipeHeaders(const QString &text, StreamHeaders &headers)
{
    const qsizetype bar = text.indexOf(u'|');
    if (bar < 0)
        return text;
    for (const QString &pair : text.mid(bar + 1).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        // Skips a pair without "=" and one with nothing before it.
        if (equals <= 0)
            continue;
        const QString name = pair.first(equals).trimmed();
        // Decoding comes after the splitting, so "%26" in a value gives "&" without starting a new
        // pair. It also comes before the quotes are stripped, so "%22Box%22" becomes Box.
        QString value = QUrl::fromPercentEncoding(pair.mid(equals + 1).trimmed().toUtf8());
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        for (const HeaderName &known : kPipeHeaders) {
            if (name.compare(known.name, Qt::CaseInsensitive) != 0)
                continue;
            // A refused value leaves the field as it was, so one from the attributes survives.
            if (std::optional<QString> checked = StreamHeaders::checkedValue(value))
                headers.*known.field = std::move(checked);
            break;
        }
    }
    return text.first(bar).trimmed();
}

} // namespace

QString M3uEntry::toString() const
{
    // The logo, tvgName and the headers are left out here though they count in qHash, so two
    // different entries can print alike.
    return QStringLiteral("M3uEntry(name=") + name + QStringLiteral(", url=") + redactedHost(url)
            + QStringLiteral(", tvgId=") + textOrNull(tvgId) + QStringLiteral(", group=") + textOrNull(group)
            + QStringLiteral(", chno=") + (chno ? QString::number(*chno) : QStringLiteral("null")) + QLatin1Char(')');
}

size_t qHash(const M3uEntry &value, size_t seed)
{
    seed = qHashMulti(seed, value.name, value.url, value.chno.has_value(), value.chno.value_or(0));
    seed = hashOptional(value.tvgId, seed);
    seed = hashOptional(value.tvgName, seed);
    seed = hashOptional(value.logo, seed);
    seed = qHash(value.headers, seed);
    return hashOptional(value.group, seed);
}

QString M3uHeader::toString() const
{
    QStringList hosts;
    hosts.reserve(epgUrls.size());
    for (const QString &url : epgUrls)
        hosts.append(redactedHost(url));
    return QStringLiteral("M3uHeader(epgUrls=[") + hosts.join(QStringLiteral(", ")) + QStringLiteral("], skippedLines=")
            + QString::number(skippedLines) + QLatin1Char(')');
}

// The line handler captures this and so stays bound to the object built here; a memberwise copy of
// the parser would send its lines to the original.
M3uParser::M3uParser(EntryHandler onEntry)
    : m_onEntry(std::move(onEntry)), m_lines([this](const QString &line) { handleLine(line); })
{}

void M3uParser::add(QByteArrayView chunk)
{
    m_lines.add(chunk);
}

M3uHeader M3uParser::close()
{
    // Must run before the result is built: it may deliver an unterminated last line, which can
    // still add an entry, guide addresses or a skipped line.
    m_lines.close();
    return M3uHeader{m_epgUrls, m_lines.skippedLines()};
}

// Cuts at the first comma outside quotes: -1 group-title="News, UK",One gives the title One.
// Without such a comma, as when a quote is never closed, the whole text counts as attributes and
// the title is empty, which sends entryFor to its other sources for a name.
std::pair<QString, QString> M3uParser::splitExtinf(const QString &text)
{
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"')
            inQuotes = !inQuotes;
        else if (text[i] == u',' && !inQuotes)
            return {text.left(i), text.mid(i + 1).trimmed()};
    }
    return {text, QString()};
}

// Collects key=value pairs and passes over the rest. The duration -1 consists of key characters
// but has no "=" after it, so it is dropped. Keys are stored in lower case, which the lookups rely
// on, and a repeated key keeps its last value.
QHash<QString, QString> M3uParser::attributes(const QString &text)
{
    QHash<QString, QString> result;
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        if (!isKeyChar(text[at])) {
            ++at;
            continue;
        }
        const qsizetype keyStart = at;
        while (at < size && isKeyChar(text[at]))
            ++at;
        if (at == size || text[at] != u'=')
            continue; // a run without "=" is no key
        const QString key = text.mid(keyStart, at - keyStart).toLower();
        const qsizetype equals = at;
        const qsizetype valueStart = equals + 1;
        if (valueStart < size && text[valueStart] == u'"') {
            const qsizetype close = text.indexOf(u'"', valueStart + 1);
            // For tvg-id="x tvg-chno=5 the unclosed tvg-id is lost, but scanning on from its quote
            // still finds tvg-chno.
            if (close < 0) {
                at = equals + 1; // unclosed: the text after the quote may hold further pairs
                continue;
            }
            result.insert(key, text.mid(valueStart + 1, close - valueStart - 1));
            at = close + 1;
            continue;
        }
        qsizetype end = valueStart;
        while (end < size && !isValueEnd(text[end]))
            ++end;
        if (end > valueStart)
            result.insert(key, text.mid(valueStart, end - valueStart));
        at = end;
    }
    return result;
}

void M3uParser::handleLine(const QString &rawLine)
{
    QStringView line(rawLine);
    // A byte order mark left in front would keep the first line from matching "#EXTM3U", and its
    // guide addresses would be lost. The flag drops after the first line, even an empty one.
    if (m_firstLine) {
        m_firstLine = false;
        if (line.startsWith(QChar(0xFEFF)))
            line = line.mid(1);
    }
    const QString text = line.trimmed().toString();
    if (text.isEmpty())
        return;
    // Matched on any line, so a second header further down, as in joined playlists, adds its
    // addresses to the list.
    if (startsWithDirective(text, QLatin1String("#EXTM3U"))) {
        const QHash<QString, QString> header = attributes(text);
        addEpgUrls(header.value(QStringLiteral("url-tvg")));
        addEpgUrls(header.value(QStringLiteral("x-tvg-url")));
        return;
    }
    if (startsWithDirective(text, QLatin1String("#EXTINF"))) {
        // Without a colon the entry is still pending, with no attributes and no title.
        const qsizetype colon = text.indexOf(u':');
        const auto [attributeText, title] = splitExtinf(colon < 0 ? QString() : text.mid(colon + 1));
        m_pendingAttributes = attributes(attributeText);
        m_pendingTitle = title;
        // A group line must come after its "#EXTINF", since a group given earlier is dropped here.
        // Pending options aren't reset, so "#EXTVLCOPT:" lines count on either side of it.
        m_pendingGroup.reset();
        return;
    }
    if (startsWithDirective(text, QLatin1String("#EXTGRP:"))) {
        const QString group = text.mid(text.indexOf(u':') + 1).trimmed();
        // An empty group line withdraws the group an earlier one gave.
        m_pendingGroup = group.isEmpty() ? std::nullopt : std::optional<QString>(group);
        return;
    }
    if (startsWithDirective(text, QLatin1String("#EXTVLCOPT:"))) {
        addStreamOption(text.mid(text.indexOf(u':') + 1));
        return;
    }
    if (text.startsWith(u'#'))
        return; // other stream options, comments and other directives leave the pending entry as it is
    // The address line takes everything pending, even if no "#EXTINF" came before and it yields no
    // entry; otherwise its group and options would pass to the next channel. std::exchange also
    // empties the members, whereas an optional that was merely moved from would still hold a
    // value.
    std::optional<QHash<QString, QString>> pending = std::exchange(m_pendingAttributes, std::nullopt);
    const QString title = std::exchange(m_pendingTitle, QString());
    const std::optional<QString> group = std::exchange(m_pendingGroup, std::nullopt);
    const StreamHeaders options = std::exchange(m_pendingOptions, StreamHeaders());
    if (!pending)
        return;
    M3uEntry entry = entryFor(*pending, title, group, text);
    // Applied last, so an option line wins over a header after the "|" in the address, which in
    // turn wins over an "#EXTINF" attribute.
    for (const HeaderName &option : kHeaderOptions) {
        if (options.*option.field)
            entry.headers.*option.field = options.*option.field;
    }
    m_onEntry(entry);
}

void M3uParser::addStreamOption(const QString &option)
{
    // Only the first "=" separates, so the value may contain more of them.
    const qsizetype equals = option.indexOf(u'=');
    if (equals < 0)
        return;
    const QString name = option.first(equals).trimmed();
    for (const HeaderName &known : kHeaderOptions) {
        if (name.compare(known.name, Qt::CaseInsensitive) != 0)
            continue;
        // A refused value leaves what an earlier line gave.
        if (std::optional<QString> value = StreamHeaders::checkedValue(option.mid(equals + 1)))
            m_pendingOptions.*known.field = std::move(value);
        return;
    }
}

void M3uParser::addEpgUrls(const QString &value)
{
    // An absent attribute arrives as an empty text, whose single empty piece is skipped below, so
    // callers need no check. Repeated addresses keep their first position.
    const QStringList pieces = value.split(u',');
    for (const QString &piece : pieces) {
        const QString url = piece.trimmed();
        if (!url.isEmpty() && !m_epgUrls.contains(url))
            m_epgUrls.append(url);
    }
}

M3uEntry M3uParser::entryFor(const QHash<QString, QString> &attributes, const QString &title,
                             const std::optional<QString> &pendingGroup, const QString &url) const
{
    M3uEntry entry;
    entry.tvgName = attribute(attributes, QStringLiteral("tvg-name"));
    entry.tvgId = attribute(attributes, QStringLiteral("tvg-id"));
    entry.logo = attribute(attributes, QStringLiteral("tvg-logo"));
    entry.group = attribute(attributes, QStringLiteral("group-title"));
    // The group line counts only when group-title is missing or blank.
    if (!entry.group)
        entry.group = pendingGroup;
    if (!title.isEmpty())
        entry.name = title;
    else if (entry.tvgName)
        entry.name = *entry.tvgName;
    else
        entry.name = iptv::baseTexts().unnamedChannel(); // stored, and a part of the channel's id: its words stay
    if (const auto number = attributes.constFind(QStringLiteral("tvg-chno")); number != attributes.constEnd()) {
        const QString whole = number->trimmed();
        const qsizetype dot = whole.indexOf(u'.');
        // Only the part before the dot counts: "12.5" gives 12, "0.5" gives 0, which the next
        // check refuses, and ".5" leaves an empty text, which gives nothing. The view points into
        // whole, so that string has to outlive the call.
        const std::optional<qint64> chno = parseDecimal(dot < 0 ? QStringView(whole) : QStringView(whole).first(dot));
        if (chno && *chno >= 1)
            entry.chno = chno;
    }
    for (const HeaderName &known : kHeaderAttributes) {
        if (const auto value = attributes.constFind(QString(known.name)); value != attributes.constEnd()) {
            if (std::optional<QString> checked = StreamHeaders::checkedValue(*value))
                entry.headers.*known.field = std::move(checked);
        }
    }
    // Headers written after the address belong to its requests, not to the address.
    entry.url = takePipeHeaders(url, entry.headers);
    return entry;
}

// The id depends only on group, guide id, name and how often the same three came before. The zero
// characters keep the parts apart, so "ab" with "c" and "a" with "bc" differ. A missing group
// yields the same id as one named "Uncategorized", and a missing guide id the same as an empty
// one. Any change to the key or its order changes the ids.
QString M3uChannelIds::id(const std::optional<QString> &group, const QString &name, const std::optional<QString> &tvgId)
{
    const QString key = group.value_or(QStringLiteral("Uncategorized")) + QChar(u'\0') + tvgId.value_or(QString())
            + QChar(u'\0') + name;
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    // Sixteen hex digits keep the first 64 bits of the digest.
    const QString candidate = QStringLiteral("m:") + QString::fromLatin1(digest.toHex().left(16));
    // A made id never holds "~", so the suffixed ids of one made id are its
    // own: its n-th issue is "~n" (the first goes without).
    const int issue = ++m_issued[candidate];
    // Three calls with the same values give the bare id, then "~2" and "~3". The suffix follows
    // the order of the calls, so reordering such duplicates swaps their ids.
    return issue == 1 ? candidate : candidate + QLatin1Char('~') + QString::number(issue);
}

} // namespace zorvan
