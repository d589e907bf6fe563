/*
 * Runs the Google Test cases with a Qt message handler that echoes each log line to stderr and
 * keeps it in a list. Tests read that list through capturedLines(), and one mutex guards both
 * sides because any thread may log.
 */
#include "tests/support/memory_log.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Never destroyed: threads may still log while the process exits.
QMutex &linesMutex = *new QMutex;
QStringList &lines = *new QStringList;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&linesMutex);
    lines.append(message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

QStringList zorvan::test::capturedLines()
{
    QMutexLocker lock(&linesMutex);
    // The copy is made while the lock is held, so a caller can walk it while other threads append.
    return lines;
}

int main(int argc, char **argv)
{
    // Installed before the application object, so what Qt logs during startup is captured too.
    qInstallMessageHandler(captureMessage);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Cases that need a session bus start their own.
    if (qEnvironmentVariableIsEmpty("ZORVAN_TEST_PRIVATE_SESSION_BUS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvan-tests-have-no-session-bus");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
