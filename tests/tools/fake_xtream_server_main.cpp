// A loopback Xtream Codes panel on 127.0.0.1 for runs outside the unit tests
// (the engine against a panel of many streams, by hand or from a script):
//
//   zorvan_fake_xtream_server [--username U] [--password P] [--streams N]
//       [--categories N] [--programmes N] [--guide-start ISO8601]
//
// Prints "port <n>" once it listens and serves until killed or until its
// standard input ends. Lines on standard input change it while it runs:
// "guide-status <code>" (500 makes xmltv.php fail, 200 serves it again) and
// "streams <n>"; each is answered with "ok" on stdout.

#include "tests/support/fake_xtream_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimeZone>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption username(QStringLiteral("username"), QStringLiteral("The account's user name"),
                                      QStringLiteral("name"), QStringLiteral("u"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("The account's password"),
                                      QStringLiteral("password"), QStringLiteral("p"));
    const QCommandLineOption streams(QStringLiteral("streams"), QStringLiteral("Live streams listed"),
                                     QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption categories(QStringLiteral("categories"), QStringLiteral("Live categories listed"),
                                        QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption programmes(QStringLiteral("programmes"),
                                        QStringLiteral("Half-hour programmes per channel in the guide"),
                                        QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption guideStart(QStringLiteral("guide-start"),
                                        QStringLiteral("When the guide starts (ISO 8601; default: this hour)"),
                                        QStringLiteral("time"));
    parser.addOptions({username, password, streams, categories, programmes, guideStart});
    parser.process(app);

    zorvan::test::FakeXtreamServer::Options options;
    options.username = parser.value(username);
    options.password = parser.value(password);
    options.streams = parser.value(streams).toInt();
    options.categories = parser.value(categories).toInt();
    options.programmesPerStream = parser.value(programmes).toInt();
    QDateTime start = parser.isSet(guideStart) ? QDateTime::fromString(parser.value(guideStart), Qt::ISODate)
                                               : QDateTime::currentDateTimeUtc();
    if (!start.isValid()) {
        std::fprintf(stderr, "--guide-start is not an ISO 8601 date-time\n");
        return 2;
    }
    if (start.timeSpec() == Qt::LocalTime)
        start.setTimeZone(QTimeZone::utc());
    const qint64 hourMs = 3600000;
    options.guideStartMs =
            parser.isSet(guideStart) ? start.toMSecsSinceEpoch() : start.toMSecsSinceEpoch() / hourMs * hourMs;

    zorvan::test::FakeXtreamServer panel(options);
    const auto command = [&panel](const QByteArray &line) {
        const QList<QByteArray> words = line.simplified().split(' ');
        bool ok = words.size() == 2;
        const int value = ok ? words[1].toInt(&ok) : 0;
        if (ok && words[0] == "guide-status")
            panel.setGuideStatus(value);
        else if (ok && words[0] == "streams")
            panel.setStreams(value);
        else
            ok = false;
        std::printf(ok ? "ok\n" : "unknown command\n");
        std::fflush(stdout);
    };
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char bytes[4096];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(bytes, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            command(pending.left(end));
            pending.remove(0, end + 1);
        }
    });
    std::printf("port %d\n", int(panel.server().port()));
    std::fflush(stdout);
    return app.exec();
}
