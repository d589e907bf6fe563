#pragma once

#include "app/downloads/services/transfer/background_download_manager.h"
#include "app/utils/errors.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace zorvan::test {

// A scripted background download manager for tests of its users: keeps tasks
// and records in memory, answers as told, logs every call in order
// ("enqueue <id>", "cancel <id>, <id>", "reset <group>", ...), fails the
// operations named in `failing` with a StateError, and sends the updates a
// test asks for through the registered callbacks.
class FakeBackgroundDownloadManager : public BackgroundDownloadManager
{
public:
    QStringList calls;
    QSet<QString> failing; // operation names as in `calls`: "enqueue", "allTasks", "cancel", ...
    QList<TransferTask> tasks; // the tasks that have not ended
    QList<TransferTaskRecord> records;
    bool enqueueAnswer = true;
    bool pauseAnswer = true;
    bool resumeAnswer = true;
    bool cancelAnswer = true;
    int orphanedFilesDeleted = 0;
    RescheduleOutcome rescheduleAnswer;
    TransferHoldingQueue holdingQueue;
    QHash<QString, TransferNotificationConfig> notifications;
    QList<TransferStatusUpdate> storedUpdates; // delivered by resumeFromBackground

    bool hasCallbacks(const QString &group) const { return m_callbacks.contains(group); }
    void sendStatus(const TransferTask &task, TransferTaskStatus status,
                    std::optional<TransferException> exception = std::nullopt)
    {
        if (const auto found = m_callbacks.constFind(task.group); found != m_callbacks.cend() && found->first)
            found->first(TransferStatusUpdate{task, status, std::move(exception)});
    }
    void sendProgress(const TransferTask &task, double progress, double speed = -1.0, qint64 expectedSize = -1)
    {
        if (const auto found = m_callbacks.constFind(task.group); found != m_callbacks.cend() && found->second)
            found->second(TransferProgressUpdate{task, progress, speed, expectedSize});
    }

    QCoro::Task<void> registerCallbacks(QString group, StatusCallback status, ProgressCallback progress) override
    {
        step(QStringLiteral("registerCallbacks ") + group);
        m_callbacks.insert(group, {std::move(status), std::move(progress)});
        co_return;
    }
    QCoro::Task<void> configureNotificationsForGroup(QString group, TransferNotificationConfig config) override
    {
        step(QStringLiteral("configureNotifications ") + group);
        notifications.insert(group, std::move(config));
        co_return;
    }
    QCoro::Task<void> configureHoldingQueue(TransferHoldingQueue limits) override
    {
        step(QStringLiteral("configureHoldingQueue"));
        holdingQueue = limits;
        co_return;
    }
    QCoro::Task<void> trackTasks() override
    {
        step(QStringLiteral("trackTasks"));
        co_return;
    }
    QCoro::Task<void> resumeFromBackground() override
    {
        step(QStringLiteral("resumeFromBackground"));
        for (const TransferStatusUpdate &update : std::exchange(storedUpdates, {}))
            sendStatus(update.task, update.status, update.exception);
        co_return;
    }
    QCoro::Task<bool> enqueue(TransferTask task) override
    {
        step(QStringLiteral("enqueue ") + task.taskId);
        if (enqueueAnswer) {
            tasks.append(task);
            records.append(TransferTaskRecord{task, TransferTaskStatus::enqueued, 0.0, -1, std::nullopt});
        }
        co_return enqueueAnswer;
    }
    QCoro::Task<QList<TransferTask>> allTasks(QString group) override
    {
        step(QStringLiteral("allTasks ") + group);
        QList<TransferTask> out;
        for (const TransferTask &task : tasks)
            if (task.group == group)
                out.append(task);
        co_return out;
    }
    QCoro::Task<std::optional<TransferTask>> taskForId(QString taskId) override
    {
        step(QStringLiteral("taskForId ") + taskId);
        for (const TransferTask &task : tasks)
            if (task.taskId == taskId)
                co_return task;
        co_return std::nullopt;
    }
    QCoro::Task<bool> pause(QString taskId) override
    {
        step(QStringLiteral("pause ") + taskId);
        co_return pauseAnswer;
    }
    QCoro::Task<bool> resume(QString taskId) override
    {
        step(QStringLiteral("resume ") + taskId);
        co_return resumeAnswer;
    }
    QCoro::Task<bool> cancelTasksWithIds(QStringList taskIds) override
    {
        step(QStringLiteral("cancel ") + taskIds.join(QStringLiteral(", ")));
        if (cancelAnswer)
            tasks.removeIf([&](const TransferTask &task) { return taskIds.contains(task.taskId); });
        co_return cancelAnswer;
    }
    QCoro::Task<bool> cancelTaskWithId(QString taskId) override { return cancelTasksWithIds({taskId}); }
    QCoro::Task<int> reset(QString group) override
    {
        step(QStringLiteral("reset ") + group);
        co_return int(tasks.removeIf([&](const TransferTask &task) { return task.group == group; }));
    }
    QCoro::Task<QList<TransferTaskRecord>> allRecords(QString group) override
    {
        step(QStringLiteral("allRecords ") + group);
        QList<TransferTaskRecord> out;
        for (const TransferTaskRecord &record : records)
            if (record.task.group == group)
                out.append(record);
        co_return out;
    }
    QCoro::Task<void> deleteRecordWithId(QString taskId) override
    {
        step(QStringLiteral("deleteRecord ") + taskId);
        records.removeIf([&](const TransferTaskRecord &record) { return record.task.taskId == taskId; });
        co_return;
    }
    QCoro::Task<void> deleteAllRecords(QString group) override
    {
        step(QStringLiteral("deleteAllRecords ") + group);
        records.removeIf([&](const TransferTaskRecord &record) { return record.task.group == group; });
        co_return;
    }
    QCoro::Task<int> cleanUpOrphanedTempFiles() override
    {
        step(QStringLiteral("cleanUpOrphanedTempFiles"));
        co_return orphanedFilesDeleted;
    }
    QCoro::Task<RescheduleOutcome> rescheduleKilledTasks() override
    {
        step(QStringLiteral("rescheduleKilledTasks"));
        co_return rescheduleAnswer;
    }
    QString rootBasePath() const override { return QStringLiteral("/"); }

private:
    // Logs the call; throws when its operation is among `failing`.
    void step(const QString &call)
    {
        calls.append(call);
        const QString operation = call.section(QLatin1Char(' '), 0, 0);
        if (failing.contains(operation))
            throw StateError(QStringLiteral("scripted failure of ") + operation);
    }

    QHash<QString, std::pair<StatusCallback, ProgressCallback>> m_callbacks;
};

} // namespace zorvan::test
