#include "app/media/playback/lrc_parser.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace zorvan {

namespace {

// Minutes (1-3 digits), seconds (1-2 digits) and an optional fraction of 1-3 digits.
const QRegularExpression &timeTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\[(\d{1,3}):(\d{1,2})(?:\.(\d{1,3}))?\])"));
    return pattern;
}

// A whole line that is one "[name:value]" tag, the name of letters or '#'.
const QRegularExpression &idTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\[([A-Za-z#]+):(.*)\]$)"));
    return pattern;
}

// The fraction as milliseconds: one digit tenths, two hundredths, three thousandths.
qint64 fractionMs(const QString &digits)
{
    if (digits.isEmpty())
        return 0;
    const qint64 value = digits.toLongLong();
    const qint64 ms = digits.size() == 1 ? value * 100 : digits.size() == 2 ? value * 10 : value;
    return std::min<qint64>(ms, 999);
}

} // namespace

std::optional<Lyrics> parseLrc(const QString &text)
{
    qint64 offsetMs = 0;
    QList<LyricLine> timed;
    QList<LyricLine> untimed;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &raw : text.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const bool startsWithTime = timeTagPattern().match(line).capturedStart() == 0;
        if (!startsWithTime) {
            const QRegularExpressionMatch id = idTagPattern().match(line);
            if (id.hasMatch()) {
                if (id.captured(1).compare(u"offset", Qt::CaseInsensitive) == 0) {
                    bool ok = false;
                    const qint64 value = id.captured(2).trimmed().toLongLong(&ok);
                    // Held within a century either way, so the subtraction below cannot overflow.
                    constexpr qint64 bound = qint64(100) * 365 * 24 * 3600 * 1000;
                    offsetMs = ok ? std::clamp(value, -bound, bound) : 0;
                }
                continue;
            }
        }
        QList<qint64> starts;
        qsizetype textStart = 0;
        for (QRegularExpressionMatchIterator it = timeTagPattern().globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch tag = it.next();
            starts.append(tag.captured(1).toLongLong() * 60'000 + tag.captured(2).toLongLong() * 1000
                          + fractionMs(tag.captured(3)));
            textStart = tag.capturedEnd();
        }
        if (starts.isEmpty()) {
            untimed.append(LyricLine{line, std::nullopt});
            continue;
        }
        const QString lyric = line.mid(textStart).trimmed();
        for (qint64 start : starts)
            timed.append(LyricLine{lyric, start});
    }
    if (!timed.isEmpty()) {
        // The offset applies to every line wherever its tag stands in the file.
        for (LyricLine &line : timed)
            line.startMs = std::max<qint64>(0, *line.startMs - offsetMs);
        std::stable_sort(timed.begin(), timed.end(),
                         [](const LyricLine &a, const LyricLine &b) { return *a.startMs < *b.startMs; });
        return Lyrics{true, std::move(timed)};
    }
    if (!untimed.isEmpty())
        return Lyrics{false, std::move(untimed)};
    return std::nullopt;
}

} // namespace zorvan
