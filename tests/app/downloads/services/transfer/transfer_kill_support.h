#pragma once

#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/transfer/transfer_connectivity.h"
#include "tests/support/event_loop.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>

namespace zorvan::test {

// Tests that kill a process in the middle of a transfer: the test program
// starts itself again as a child that runs one case (which skips unless the
// child's variables are set), lets its transfer get under way and kills it
// with SIGKILL, as a crash or the system would.

class TransferKillConnectivity final : public TransferConnectivity
{
public:
    QStringList current() const override { return {connectivity::wifi}; }
};

// Reads the child's lines as they come.
struct TransferKillChildLines
{
    QProcess &child;
    QByteArray pending;
    QList<QByteArray> lines;

    void collect()
    {
        pending += child.readAllStandardOutput();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            lines.append(pending.left(newline).trimmed());
            pending.remove(0, newline + 1);
        }
    }
    QByteArray valueAfter(const QByteArray &prefix) const
    {
        for (const QByteArray &line : lines)
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return {};
    }
};

// Starts this test program as a child running the cases of `filter`, with
// `variables` added to its environment (and no leak report: it is killed).
inline bool startTransferKillChild(QProcess &child, const QString &filter,
                                   const QList<std::pair<QString, QString>> &variables)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : variables)
        env.insert(name, value);
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // The child runs its one case whichever shard of the program its parent is.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.remove(QStringLiteral("GTEST_SHARD_STATUS_FILE"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    return child.waitForStarted();
}

// Kills the child with SIGKILL once `partFile` holds at least `bytes`; fails
// when the child ended before (with its error output) or never got there.
inline ::testing::AssertionResult killTransferChildWhenPartReaches(QProcess &child, TransferKillChildLines &lines,
                                                                   const QString &partFile, qint64 bytes)
{
    const bool reached = spinUntil(
            [&] {
                lines.collect();
                return QFileInfo(partFile).size() >= bytes || child.state() != QProcess::Running;
            },
            120'000);
    if (!reached)
        return ::testing::AssertionFailure() << "the transfer did not reach " << bytes << " bytes";
    if (child.state() != QProcess::Running)
        return ::testing::AssertionFailure() << "the child ended early: " << child.readAllStandardError().toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    if (!child.waitForFinished(10'000))
        return ::testing::AssertionFailure() << "the killed child did not end";
    lines.collect();
    return ::testing::AssertionSuccess();
}

} // namespace zorvan::test
