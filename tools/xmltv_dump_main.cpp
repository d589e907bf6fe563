// Reads an XMLTV guide as the engine's guide build does and prints the
// programmes it keeps, one line each:
//
//   zorvan_xmltv_dump FILE --now ISO8601 [--offset MINUTES] [--chunk BYTES]
//
//   <channel>TAB<startMs>-<stopMs>TAB<title>
//
// Fields are separated by tabs (a channel id may hold spaces); a tab, line
// break or backslash inside a field is written \t, \n, \r or \\.
// The window is the guide build's: 2 hours before --now to 72 hours after;
// --offset shifts the guide's times. A gzip file (one member or several) is
// decoded on the way. --chunk feeds the parser pieces of that many bytes (1
// splits the file at every byte). A file the reader refuses prints the
// engine's text for it on stderr and exits with 1.

#include "app/iptv/core/xmltv/xmltv_parser.h"
#include "app/utils/errors.h"
#include "tools/file_content.h"
#include "tools/tool_run.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <cstdio>

namespace {

constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kWindowBackMs = 2 * 60 * kMinuteMs;
constexpr qint64 kWindowAheadMs = 72 * 60 * kMinuteMs;

// A field of an output line: its separators and line breaks escaped.
QString field(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

qint64 parseNow(const QString &text)
{
    QDateTime now = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!now.isValid())
        throw zorvan::ArgumentError(QStringLiteral("--now is not an ISO 8601 date-time: ") + text);
    if (now.timeSpec() == Qt::LocalTime) // no zone given: read as UTC
        now.setTimeZone(QTimeZone::utc());
    return now.toMSecsSinceEpoch();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Prints the programmes of an XMLTV guide the guide build keeps."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The guide file (plain or gzip)"));
    const QCommandLineOption now(QStringLiteral("now"), QStringLiteral("The current time (ISO 8601; UTC when no zone)"),
                                 QStringLiteral("time"));
    const QCommandLineOption offset(QStringLiteral("offset"), QStringLiteral("Guide offset in minutes"),
                                    QStringLiteral("minutes"), QStringLiteral("0"));
    const QCommandLineOption chunk(QStringLiteral("chunk"), QStringLiteral("Bytes per piece fed to the parser"),
                                   QStringLiteral("bytes"), QString::number(zorvan::tools::FileContent::kBlockBytes));
    options.addOptions({now, offset, chunk});
    options.process(app);
    if (options.positionalArguments().size() != 1 || !options.isSet(now)) {
        std::fprintf(stderr, "usage: zorvan_xmltv_dump FILE --now ISO8601 [--offset MINUTES] [--chunk BYTES]\n");
        return 2;
    }

    return zorvan::tools::runTool([&] {
        const qint64 nowMs = parseNow(options.value(now));
        const qint64 offsetMs =
                zorvan::tools::wholeNumber(options.value(offset), QStringLiteral("--offset")) * kMinuteMs;
        const qint64 pieceBytes = zorvan::tools::wholeNumber(options.value(chunk), QStringLiteral("--chunk"));
        if (pieceBytes < 1)
            throw zorvan::ArgumentError(QStringLiteral("--chunk must be at least 1"));

        zorvan::XmltvParser parser(
                nowMs - kWindowBackMs, nowMs + kWindowAheadMs, offsetMs, [](const zorvan::XmltvChannel &) {},
                [](const zorvan::XmltvProgramme &programme) {
                    const QByteArray line =
                            (field(programme.channelId) + QLatin1Char('\t') + QString::number(programme.startMs)
                             + QLatin1Char('-') + QString::number(programme.stopMs) + QLatin1Char('\t')
                             + field(programme.title) + QLatin1Char('\n'))
                                    .toUtf8();
                    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
                });
        zorvan::tools::FileContent::read(options.positionalArguments().constFirst(), pieceBytes,
                                         [&parser](QByteArrayView piece) { parser.add(piece); });
        parser.close();
    });
}
