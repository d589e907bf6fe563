#include "app/services/plex/plex_lyrics_parser.h"

#include "app/media/playback/lrc_parser.h"
#include "app/services/services_log.h"
#include "app/utils/json/flexible_json_readers.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace zorvan {

namespace {

struct ParsedLine
{
    QString text; // trimmed, never empty
    std::optional<qint64> startMs;
};

// None without lines; with a "timed" flag that is not false the lines keep
// their start times when any line has one, in document order.
std::optional<Lyrics> buildLyrics(const QList<ParsedLine> &lines, std::optional<bool> timed)
{
    if (lines.isEmpty())
        return std::nullopt;
    const bool synced = timed != false && std::any_of(lines.cbegin(), lines.cend(), [](const ParsedLine &line) {
                            return line.startMs.has_value();
                        });
    Lyrics lyrics{synced, {}};
    for (const ParsedLine &line : lines) {
        std::optional<qint64> start;
        if (synced && line.startMs)
            start = std::max<qint64>(0, *line.startMs);
        lyrics.lines.append(LyricLine{line.text, start});
    }
    return lyrics;
}

std::optional<qint64> integerAttribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    bool ok = false;
    const qint64 value = attributes.value(name).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

struct XmlSpan
{
    std::optional<QString> textAttribute;
    std::optional<qint64> startOffset;
    QString content;
};

struct XmlLine
{
    std::optional<QString> textAttribute;
    std::optional<qint64> startOffset;
    QString content; // all text below the line, spans included
    QList<XmlSpan> spans;
    int depth = 0;
};

struct XmlLyrics
{
    std::optional<bool> timed;
    QList<ParsedLine> lines;
};

std::optional<ParsedLine> finishXmlLine(const XmlLine &line)
{
    QString text;
    if (line.spans.isEmpty()) {
        text = line.textAttribute.value_or(line.content);
    } else {
        for (const XmlSpan &span : line.spans)
            text += span.textAttribute.value_or(span.content);
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    std::optional<qint64> start = line.startOffset;
    if (!start && !line.spans.isEmpty())
        start = line.spans.first().startOffset;
    return ParsedLine{text, start};
}

// Reads the document in one pass without recursion, so deep nesting cannot
// exhaust the stack: every <Lyrics> element (outside a line) in document
// order, with its direct <Line> children and their direct <Span> children.
std::optional<Lyrics> parseXmlLyrics(const QString &document)
{
    QXmlStreamReader reader(document);
    QList<XmlLyrics> found;
    QList<std::pair<qsizetype, int>> openLyrics; // index into `found`, element depth
    std::optional<XmlLine> line;
    std::optional<XmlSpan> span;
    int spanDepth = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            auto textAttribute = [&]() -> std::optional<QString> {
                if (!attributes.hasAttribute(QLatin1String("text")))
                    return std::nullopt;
                return attributes.value(QLatin1String("text")).toString();
            };
            if (line) {
                if (!span && depth == line->depth + 1 && name == u"Span") {
                    span = XmlSpan{textAttribute(), integerAttribute(attributes, QLatin1String("startOffset")), {}};
                    spanDepth = depth;
                }
            } else if (!openLyrics.isEmpty() && depth == openLyrics.last().second + 1 && name == u"Line") {
                line = XmlLine{
                        textAttribute(), integerAttribute(attributes, QLatin1String("startOffset")), {}, {}, depth};
            } else if (name == u"Lyrics") {
                std::optional<bool> timed;
                if (attributes.hasAttribute(QLatin1String("timed"))) {
                    const QStringView value = attributes.value(QLatin1String("timed"));
                    timed = value == u"1" || value.compare(u"true", Qt::CaseInsensitive) == 0;
                }
                found.append(XmlLyrics{timed, {}});
                openLyrics.append({found.size() - 1, depth});
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (line)
                line->content += reader.text();
            if (span)
                span->content += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (span && depth == spanDepth) {
                line->spans.append(*std::exchange(span, std::nullopt));
            } else if (line && depth == line->depth) {
                if (std::optional<ParsedLine> parsed = finishXmlLine(*line))
                    found[openLyrics.last().first].lines.append(std::move(*parsed));
                line.reset();
            } else if (!openLyrics.isEmpty() && depth == openLyrics.last().second) {
                openLyrics.removeLast();
            }
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    for (const XmlLyrics &lyrics : found) {
        if (std::optional<Lyrics> built = buildLyrics(lyrics.lines, lyrics.timed))
            return built;
    }
    return std::nullopt;
}

// The text of a JSON line or span: "text", else "Text", as text.
QString lyricText(const JsonValue &map)
{
    const JsonValue text = map.has("text") ? map.member("text") : map.member("Text");
    return json_view::textOf(text).value_or(QString());
}

std::optional<ParsedLine> parseJsonLine(const JsonValue &line)
{
    if (line.kind() == JsonValue::Kind::text) {
        const QString text = line.text()->trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return ParsedLine{text, std::nullopt};
    }
    if (!line.isObject())
        return std::nullopt;
    const std::optional<QList<JsonValue>> spans = flexible::list(line.member("Span"));
    QString text;
    if (!spans) {
        text = lyricText(line);
    } else {
        for (const JsonValue &span : *spans)
            text += span.isObject() ? lyricText(span) : json_view::textOf(span).value_or(QString());
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    std::optional<qint64> start = json_view::flexibleInt(line.member("startOffset"));
    if (!start && spans) {
        const auto firstMap =
                std::find_if(spans->cbegin(), spans->cend(), [](const JsonValue &span) { return span.isObject(); });
        if (firstMap != spans->cend())
            start = json_view::flexibleInt(firstMap->member("startOffset"));
    }
    return ParsedLine{text, start};
}

std::optional<Lyrics> parseJsonLyrics(const JsonValue &body)
{
    const JsonValue container = body.member("MediaContainer");
    if (!container.isObject())
        return std::nullopt;
    for (const JsonValue &entry : flexible::list(container.member("Lyrics")).value_or(QList<JsonValue>())) {
        if (!entry.isObject())
            continue;
        QList<ParsedLine> lines;
        for (const JsonValue &line : flexible::list(entry.member("Line")).value_or(QList<JsonValue>())) {
            if (std::optional<ParsedLine> parsed = parseJsonLine(line))
                lines.append(std::move(*parsed));
        }
        if (std::optional<Lyrics> built = buildLyrics(lines, json_view::flexibleBoolNullable(entry.member("timed"))))
            return built;
    }
    return std::nullopt;
}

} // namespace

std::optional<Lyrics> parsePlexLyricsResponse(const ResponseData &body)
{
    if (body.isJson()) {
        const JsonValue json = body.json();
        return json.isObject() ? parseJsonLyrics(json) : std::nullopt;
    }
    if (!body.isText())
        return std::nullopt;
    const QString received = body.text();
    const QString trimmed = received.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(u'<'))
        return parseXmlLyrics(trimmed);
    if (trimmed.startsWith(u'{')) {
        JsonValue decoded;
        try {
            decoded = DecodedJson::parse(trimmed.toUtf8());
        } catch (const JsonBodyError &) {
            appLogger(lcServers())
                    .debug(QStringLiteral("Plex lyrics: the JSON body does not decode"),
                           errorText(std::current_exception()));
            return std::nullopt;
        }
        if (decoded.isObject())
            return parseJsonLyrics(decoded);
    }
    return parseLrc(received);
}

} // namespace zorvan
