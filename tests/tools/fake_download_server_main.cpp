// A download server on 127.0.0.1 for runs outside the unit tests (a kill -9 by
// hand, curl against the transfer manager): every GET is answered with one
// streamed seeded body, by byte ranges, with an ETag.
//
//   zorvan_fake_download_server [--size BYTES] [--seed N] [--etag TEXT]
//       [--rate BYTES_PER_SECOND] [--drop-after BYTES] [--ignore-range]
//
// Prints "port <n>" once it listens, then "sha256 <hex>" of the body, and
// serves until killed.

#include "tests/support/fake_http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Body size in bytes"), QStringLiteral("bytes"),
                                  QStringLiteral("1073741824"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the body"), QStringLiteral("n"),
                                  QStringLiteral("1"));
    const QCommandLineOption etag(QStringLiteral("etag"), QStringLiteral("ETag (quoted)"), QStringLiteral("text"),
                                  QStringLiteral("\"zorvan\""));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("Bytes per second (0: unlimited)"),
                                  QStringLiteral("bytes"), QStringLiteral("0"));
    const QCommandLineOption dropAfter(QStringLiteral("drop-after"),
                                       QStringLiteral("Close each answer after this many body bytes"),
                                       QStringLiteral("bytes"), QStringLiteral("-1"));
    const QCommandLineOption ignoreRange(QStringLiteral("ignore-range"), QStringLiteral("Answer 200 to every Range"));
    parser.addOptions({size, seed, etag, rate, dropAfter, ignoreRange});
    parser.process(app);

    zorvan::test::StreamedBody body;
    body.size = parser.value(size).toLongLong();
    body.seed = parser.value(seed).toULongLong();
    body.etag = parser.value(etag).toUtf8();
    body.bytesPerSecond = parser.value(rate).toLongLong();
    body.dropAfterBytes = parser.value(dropAfter).toLongLong();
    body.ignoreRange = parser.isSet(ignoreRange);

    zorvan::test::FakeHttpServer server;
    server.otherwise([&](const zorvan::test::RecordedRequest &request) {
        return zorvan::test::ScriptedResponse::streamed(request, body);
    });
    std::printf("port %d\n", int(server.port()));
    std::printf("sha256 %s\n", zorvan::test::streamedBodySha256(body.seed, body.size).toHex().constData());
    std::fflush(stdout);
    return app.exec();
}
