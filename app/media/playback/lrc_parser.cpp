#include "app/media/playback/lrc_parser.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace zorvan {

namespace {

// Minutes (1-3 digits), seconds (1-2 digits, not held below 60) and an
// optional fraction of 1-3 digits.
const QRegularExpression &timeStampPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\[(\d{1,3}):(\d{1,2})(?:\.(\d{1,3}))?\])"));
    return pattern;
}

// A whole line that is one "[name:value]" tag, the name of letters or '#'.
const QRegularExpression &idTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\[([a-zA-Z#]+):(.*)\]$)"));
    return pattern;
}

// The fraction as milliseconds, scaled by its digit count: one digit tenths,
// two hundredths, three thousandths.
qint64 fractionMs(const QString &digits)
{
    if (digits.isEmpty())
        return 0;
    const qint64 value = digits.toLongLong();
    const qint64 scale = digits.size() == 1 ? 10 : digits.size() == 2 ? 100 : 1000;
    return std::clamp<qint64>(value * 1000 / scale, 0, 999);
}

// The offset tag's value; 0 when it is not an integer. Held within a century
// either way, so taking it off a start time cannot overflow.
qint64 offsetValue(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    constexpr qint64 bound = qint64(100) * 365 * 24 * 3600 * 1000;
    return ok ? std::clamp(value, -bound, bound) : 0;
}

} // namespace

std::optional<Lyrics> parseLrc(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    qint64 offsetMs = 0;
    QList<LyricLine> timed;
    QList<LyricLine> plain;
    for (const QString &raw : text.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        QList<QRegularExpressionMatch> stamps;
        for (QRegularExpressionMatchIterator it = timeStampPattern().globalMatch(line); it.hasNext();)
            stamps.append(it.next());
        if (stamps.isEmpty()) {
            const QRegularExpressionMatch tag = idTagPattern().match(line);
            if (tag.hasMatch()) {
                if (tag.captured(1).toLower() == u"offset")
                    offsetMs = offsetValue(tag.captured(2));
                continue;
            }
            plain.append(LyricLine{line, std::nullopt});
            continue;
        }
        const QString lyric = line.mid(stamps.last().capturedEnd()).trimmed();
        for (const QRegularExpressionMatch &stamp : std::as_const(stamps)) {
            const qint64 start = stamp.captured(1).toLongLong() * 60'000 + stamp.captured(2).toLongLong() * 1000
                    + fractionMs(stamp.captured(3));
            timed.append(LyricLine{lyric, std::max<qint64>(0, start - offsetMs)});
        }
    }
    if (!timed.isEmpty()) {
        std::stable_sort(timed.begin(), timed.end(),
                         [](const LyricLine &a, const LyricLine &b) { return *a.startMs < *b.startMs; });
        return Lyrics{true, std::move(timed)};
    }
    if (!plain.isEmpty())
        return Lyrics{false, std::move(plain)};
    return std::nullopt;
}

} // namespace zorvan
