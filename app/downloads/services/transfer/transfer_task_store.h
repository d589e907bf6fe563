#pragma once

#include "app/downloads/services/transfer/background_download_manager.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan::db {
class Connection;
}

namespace zorvan {

// One stored task with what a resumed transfer needs of its last answer.
struct StoredTransferTask
{
    TransferTaskRecord record;
    QByteArray etag; // a strong ETag of the last answer, or empty
    QByteArray lastModified;
    // The last status reached its group's callback (else it is delivered by
    // the manager's resumeFromBackground).
    bool delivered = true;
};

// The manager's own task records: one SQLite file, owner-only, rows in the
// order the tasks were created. The task URL is stored as given (protected).
// Used on the transfer worker's thread only.
class TransferTaskStore
{
public:
    // Opens or creates the file; throws db::SqlError when it cannot. A file
    // that is no database (an empty leftover among them) or fails the
    // integrity check (db::checkIntegrity) is set aside as "<path>.bad-<ms>"
    // with its companions, and a new file keeps the records that still read.
    explicit TransferTaskStore(const QString &path);
    ~TransferTaskStore();

    // The name of the damaged file set aside at open, if one was.
    const std::optional<QString> &keptAside() const { return m_keptAside; }

    void insert(const StoredTransferTask &task);
    void updateStatus(const QString &taskId, TransferTaskStatus status, double progress, qint64 expectedFileSize,
                      const std::optional<TransferException> &exception, bool delivered);
    void updateValidators(const QString &taskId, qint64 expectedFileSize, const QByteArray &etag,
                          const QByteArray &lastModified);
    // Marks the status delivered when it is still the stored one.
    void markDelivered(const QString &taskId, TransferTaskStatus status);
    QList<StoredTransferTask> all();
    QList<TransferTaskRecord> records(const QString &group);
    void remove(const QString &taskId);
    void removeGroup(const QString &group);

private:
    std::unique_ptr<db::Connection> m_db;
    std::optional<QString> m_keptAside;
};

} // namespace zorvan
