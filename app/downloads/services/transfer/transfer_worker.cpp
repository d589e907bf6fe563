/*
 * Runs the queue of background downloads: each task becomes a Job that starts when the limits
 * allow, streams into a ".part" file, is checked and gets its final name. schedule picks jobs and
 * begin sends the request; onHeaders, onData and onFinished carry the answer; finish, mediaChecked
 * and complete settle the file. Failures go through failAttempt or finalFailure, and setStatus
 * writes the store before it signals. start has to run before a task is enqueued, since it makes
 * the store and the network manager. Several steps can destroy the Job they are given, so their
 * callers return or look it up again by id.
 */
#include "app/downloads/services/transfer/transfer_worker.h"

#include "app/downloads/services/transfer/transfer_log.h"
#include "app/downloads/services/transfer/transfer_rules.h"
#include "app/utils/logging/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace zorvan {

namespace {

constexpr qint64 kTransferReadChunk = 1 << 20;
// Bounds what a crash can lose beyond the partial file, with the socket's own buffers.
constexpr qint64 kTransferReadBuffer = 2 << 20;

QString transferErrnoText(int error)
{
    char buffer[256] = {};
    // The GNU form answers a pointer that need not be `buffer`.
    const char *text = strerror_r(error, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

// The failures of an answer that is not the file.
const QString kNoFileText = QStringLiteral("The server sent no file");
const QString kNotMediaText = QStringLiteral("The server sent a page instead of the file");
const QString kWrongSizeText = QStringLiteral("The server sent a file of another size than it lists");
const QString kCutText = QStringLiteral("Connection closed before the whole file arrived");
const QString kNotMediaFileText = QStringLiteral("The server sent something other than the file");

bool transferWantsStatus(const TransferTask &task)
{
    return task.updates == TransferUpdates::status || task.updates == TransferUpdates::statusAndProgress;
}

bool transferWantsProgress(const TransferTask &task)
{
    return task.updates == TransferUpdates::progress || task.updates == TransferUpdates::statusAndProgress;
}

} // namespace

// The live state of one unfinished task; the store holds what outlasts the process. m_jobs owns it
// and m_index points to it, so both entries have to go together, as in drop. `active` marks a
// place in the queue, `status` the last one set: a job can be running and not active, while its
// file is checked or when it is about to start again.
struct TransferWorker::Job
{
    TransferTask task;
    TransferTaskStatus status = TransferTaskStatus::enqueued;
    bool killed = false; // under way when an earlier run ended; waits for rescheduleKilledTasks
    QString url; // revealed, in memory only
    QString host;
    bool revealing = false;
    bool active = false; // holds a place of the holding queue
    QNetworkReply *reply = nullptr;
    std::unique_ptr<TransferFileSink> sink;
    QByteArray etag;
    QByteArray lastModified;
    qint64 expected = -1;
    // The byte the current request began at; a 206 answer has to start there, and it goes back to
    // 0 when a 200 sends the whole file.
    qint64 requestOffset = 0;
    bool restartFromZero = false;
    bool headersSeen = false;
    bool checking = false; // the file waits for the player's probe
    qint64 cutAt = -1; // where the probe last found the file cut short
    int failedStatus = 0; // an HTTP failure, settled when its answer ends
    int attemptsLeft = 0;
    int attemptsMade = 0;
    QElapsedTimer progressClock;
    qint64 progressBytes = 0;
};

TransferWorker::TransferWorker(TransferWorkerSettings settings) : m_settings(std::move(settings))
{
    if (!m_settings.sinkFactory)
        m_settings.sinkFactory = makeFileTransferSink;
}

TransferWorker::~TransferWorker()
{
    stop();
}

void TransferWorker::start()
{
    m_store = std::make_unique<TransferTaskStore>(m_settings.databasePath);
    m_network = new QNetworkAccessManager(this);
    // halt deletes the replies with deleteLater, so they mustn't delete themselves as well.
    m_network->setAutoDeleteReplies(false);
    m_readBuffer.resize(kTransferReadChunk);
    for (const StoredTransferTask &stored : m_store->all()) {
        if (isFinalTransferStatus(stored.record.status))
            continue;
        auto job = std::make_unique<Job>();
        job->task = stored.record.task;
        job->status = stored.record.status;
        // A task that was enqueued, running or waiting when the last run ended stays idle until
        // rescheduleKilledTasks; a paused one needs only resume. The url stays empty in both, so
        // schedule asks for it first.
        job->killed = stored.record.status != TransferTaskStatus::paused;
        job->etag = stored.etag;
        job->lastModified = stored.lastModified;
        job->expected = stored.record.expectedFileSize;
        job->attemptsLeft = std::max(0, job->task.retries);
        m_index.insert(job->task.taskId, job.get());
        m_jobs.push_back(std::move(job));
    }
}

std::optional<QString> TransferWorker::storeKeptAside() const
{
    return m_store ? m_store->keptAside() : std::nullopt;
}

void TransferWorker::stop()
{
    // Stored statuses aren't touched, so tasks under way here come back as killed at the next
    // start. Jobs are halted first, while the manager that made their replies still exists. A
    // second call finds nothing left to do, which lets the destructor call it again.
    for (auto &job : m_jobs)
        halt(*job);
    m_jobs.clear();
    m_index.clear();
    delete m_network;
    m_network = nullptr;
    m_store.reset();
}

void TransferWorker::setHoldingQueue(TransferHoldingQueue limits)
{
    m_limits = limits;
    schedule();
}

void TransferWorker::setConnectivity(const QStringList &kinds)
{
    m_mobileOnly = isMobileOnlyConnectivity(kinds);
    if (m_mobileOnly) {
        for (auto &job : m_jobs) {
            // The partial file is kept, so the job can go on from there once another link is up;
            // until then mayStart holds it back.
            if (job->active && job->task.requiresWiFi) {
                halt(*job);
                setStatus(*job, TransferTaskStatus::enqueued);
            }
        }
    }
    schedule();
}

void TransferWorker::urlRevealed(const QString &taskId, const std::optional<QString> &url)
{
    Job *job = find(taskId);
    if (!job || !job->revealing)
        return;
    job->revealing = false;
    if (!url || url->isEmpty()) {
        appLogger(lcTransfers())
                .warning(QStringLiteral("Transfer task ") + taskId
                         + QStringLiteral(" failed: its address can no longer be read"));
        finalFailure(*job, TransferTaskStatus::failed, QStringLiteral("Download failed"));
        schedule();
        return;
    }
    job->url = *url;
    job->host = QUrl(*url).host();
    schedule();
}

bool TransferWorker::enqueue(const TransferTask &task, const QString &url)
{
    // A paused or killed job still holds its id, so enqueueing it again is refused. A finished one
    // was dropped and may come again, which replaces its record.
    if (find(task.taskId) || !folderOf(task))
        return false;
    auto job = std::make_unique<Job>();
    job->task = task;
    job->url = url;
    job->host = QUrl(url).host();
    job->attemptsLeft = std::max(0, task.retries);
    StoredTransferTask stored;
    stored.record.task = task;
    stored.record.status = TransferTaskStatus::enqueued;
    stored.record.expectedFileSize = -1;
    // The row has to exist before setStatus, which only updates it.
    m_store->insert(stored);
    Job &added = *job;
    m_index.insert(task.taskId, job.get());
    m_jobs.push_back(std::move(job));
    setStatus(added, TransferTaskStatus::enqueued);
    schedule();
    return true;
}

QList<TransferTask> TransferWorker::allTasks(const QString &group) const
{
    QList<TransferTask> out;
    for (const auto &job : m_jobs)
        if (job->task.group == group)
            out.append(job->task);
    return out;
}

std::optional<TransferTask> TransferWorker::taskForId(const QString &taskId) const
{
    if (const Job *job = find(taskId))
        return job->task;
    return std::nullopt;
}

bool TransferWorker::pause(const QString &taskId)
{
    Job *job = find(taskId);
    if (!job || !job->task.allowPause)
        return false;
    if (job->status != TransferTaskStatus::enqueued && job->status != TransferTaskStatus::running
        && job->status != TransferTaskStatus::waitingToRetry)
        return false;
    // halt leaves the status and the partial file alone, and clearing `killed` lets a task of an
    // earlier run be paused now and resumed later. A retry timer that fires meanwhile finds the
    // job paused and does nothing.
    halt(*job);
    job->killed = false;
    setStatus(*job, TransferTaskStatus::paused);
    schedule();
    return true;
}

bool TransferWorker::resume(const QString &taskId)
{
    Job *job = find(taskId);
    if (!job || job->status != TransferTaskStatus::paused)
        return false;
    // Resuming gives the full number of retries again: with retries 3, a task that had 1 left
    // starts with 3.
    job->attemptsLeft = std::max(0, job->task.retries);
    setStatus(*job, TransferTaskStatus::enqueued);
    schedule();
    return true;
}

bool TransferWorker::cancel(const QStringList &taskIds)
{
    for (const QString &id : taskIds) {
        Job *job = find(id);
        if (!job)
            continue;
        // The file is closed before it is removed, and the status goes out before drop destroys
        // the job. The record stays in the store as canceled.
        halt(*job);
        QFile::remove(partPath(*job));
        setStatus(*job, TransferTaskStatus::canceled);
        drop(id);
    }
    schedule();
    return true;
}

int TransferWorker::reset(const QString &group)
{
    const QList<TransferTask> tasks = allTasks(group);
    QStringList ids;
    for (const TransferTask &task : tasks)
        ids.append(task.taskId);
    cancel(ids);
    return int(ids.size());
}

QList<TransferTaskRecord> TransferWorker::records(const QString &group)
{
    return m_store->records(group);
}

void TransferWorker::deleteRecord(const QString &taskId)
{
    // A job still under way keeps going without its record; the updates that follow match no row.
    m_store->remove(taskId);
    // A task of an earlier run without its record is never taken up again;
    // its partial file is left for the clean-up.
    if (Job *job = find(taskId); job && job->killed) {
        m_orphanCandidates.insert(partPath(*job));
        drop(taskId);
    }
}

void TransferWorker::deleteRecords(const QString &group)
{
    QStringList ids;
    for (const auto &job : m_jobs)
        if (job->task.group == group)
            ids.append(job->task.taskId);
    m_store->removeGroup(group);
    for (const QString &id : ids)
        if (Job *job = find(id); job && job->killed) {
            m_orphanCandidates.insert(partPath(*job));
            drop(id);
        }
}

int TransferWorker::cleanUpOrphanedTempFiles()
{
    std::set<QString> live;
    // The partial file of a live job is spared even when an old record names the same path.
    for (const auto &job : m_jobs)
        live.insert(partPath(*job));
    std::set<QString> candidates = std::move(m_orphanCandidates);
    m_orphanCandidates.clear();
    for (const StoredTransferTask &stored : m_store->all()) {
        if (!isFinalTransferStatus(stored.record.status))
            continue;
        if (const auto folder = folderOf(stored.record.task))
            candidates.insert(*folder + QLatin1Char('/') + stored.record.task.filename + QStringLiteral(".part"));
    }
    int deleted = 0;
    for (const QString &path : candidates) {
        if (live.count(path) || !QFileInfo(path).isFile())
            continue;
        if (QFile::remove(path))
            ++deleted;
    }
    return deleted;
}

RescheduleOutcome TransferWorker::rescheduleKilledTasks()
{
    RescheduleOutcome outcome;
    QStringList killed;
    for (const auto &job : m_jobs)
        if (job->killed)
            killed.append(job->task.taskId);
    // Goes by ids because finalFailure erases the job from m_jobs. For the same reason the task is
    // copied into the outcome before that call.
    for (const QString &id : killed) {
        Job *job = find(id);
        job->killed = false;
        if (!folderOf(job->task) || !isPlainTransferFileName(job->task.filename)) {
            outcome.failed.append(job->task);
            finalFailure(*job, TransferTaskStatus::failed, QStringLiteral("Download failed"));
            continue;
        }
        outcome.rescheduled.append(job->task);
        setStatus(*job, TransferTaskStatus::enqueued);
    }
    schedule();
    return outcome;
}

QList<TransferStatusUpdate> TransferWorker::undeliveredStatusUpdates()
{
    QList<TransferStatusUpdate> out;
    for (const StoredTransferTask &stored : m_store->all())
        if (!stored.delivered && isFinalTransferStatus(stored.record.status))
            out.append({stored.record.task, stored.record.status, stored.record.exception});
    return out;
}

void TransferWorker::markDelivered(const QString &taskId, TransferTaskStatus status)
{
    if (m_store)
        m_store->markDelivered(taskId, status);
}

// ---------------------------------------------------------------------------

TransferWorker::Job *TransferWorker::find(const QString &taskId) const
{
    return m_index.value(taskId, nullptr);
}

std::optional<QString> TransferWorker::folderOf(const TransferTask &task) const
{
    if (!isPlainTransferFileName(task.filename))
        return std::nullopt;
    const QString base =
            task.baseDirectory == TransferBaseDirectory::root ? QString() : m_settings.applicationSupportPath;
    // An empty base means the root to transferFolder, so an unset support path has to be refused
    // here; otherwise an absolute directory would pass for one inside it.
    if (task.baseDirectory == TransferBaseDirectory::applicationSupport && base.isEmpty())
        return std::nullopt;
    return transferFolder(base, task.directory);
}

QString TransferWorker::partPath(const Job &job) const
{
    const auto folder = folderOf(job.task);
    return folder ? *folder + QLatin1Char('/') + job.task.filename + QStringLiteral(".part") : QString();
}

void TransferWorker::schedule()
{
    // begin and the signals can lead back here. A nested call only asks for another round, so the
    // loop below isn't entered twice at a time.
    if (m_scheduling) {
        m_scheduleAgain = true;
        return;
    }
    m_scheduling = true;
    do {
        m_scheduleAgain = false;
        QStringList ids;
        // Running without being active means the job was halted to start again at once, as after a
        // 206 with the wrong range. A job under check is running too, and `checking` keeps it from
        // being fetched again.
        for (const auto &job : m_jobs)
            if (!job->killed && !job->active && !job->checking
                && (job->status == TransferTaskStatus::enqueued || job->status == TransferTaskStatus::running))
                ids.append(job->task.taskId);
        for (const QString &id : ids) {
            Job *job = find(id);
            if (!job || job->active)
                continue;
            if (job->url.isEmpty()) {
                if (!job->revealing) {
                    // Set before the signal, as a slot connected directly may answer through
                    // urlRevealed at once.
                    job->revealing = true;
                    Q_EMIT revealNeeded(id, job->task.url);
                }
                continue;
            }
            if (!mayStart(*job))
                continue;
            begin(*job);
        }
    } while (m_scheduleAgain);
    m_scheduling = false;
}

bool TransferWorker::mayStart(const Job &job) const
{
    if (job.task.requiresWiFi && m_mobileOnly)
        return false;
    int total = 0;
    int host = 0;
    int group = 0;
    // The asking job isn't active yet, so it doesn't count itself. With 3 active jobs, 2 of them
    // on its host, limits of 5 in all and 2 by host make it wait.
    for (const auto &other : m_jobs) {
        if (!other->active)
            continue;
        ++total;
        host += other->host == job.host ? 1 : 0;
        group += other->task.group == job.task.group ? 1 : 0;
    }
    return total < m_limits.maxConcurrent && host < m_limits.maxConcurrentByHost
            && group < m_limits.maxConcurrentByGroup;
}

void TransferWorker::begin(Job &job)
{
    const auto folder = folderOf(job.task);
    if (!folder) {
        finalFailure(job, TransferTaskStatus::failed, QStringLiteral("Download failed"));
        return;
    }
    if (!QDir().mkpath(*folder)) {
        // mkpath gives no reason, so errno supplies it; EACCES stands in for 0, which would read
        // as success.
        finalFailure(job, TransferTaskStatus::failed, transferErrnoText(errno ? errno : EACCES));
        return;
    }
    job.sink = m_settings.sinkFactory();
    if (const int rc = job.sink->open(partPath(job), job.restartFromZero)) {
        job.sink.reset();
        finalFailure(job, TransferTaskStatus::failed, transferErrnoText(rc));
        return;
    }
    job.restartFromZero = false;
    qint64 offset = job.sink->size();
    const QByteArray validator = ifRangeValidator(job.etag, job.lastModified);
    // Without a validator nothing shows that the server still has the same file, so the partial
    // bytes are given up instead of being joined to another file's.
    if (offset > 0 && validator.isEmpty()) {
        if (const int rc = job.sink->truncate()) {
            failAttempt(job, transferErrnoText(rc), false);
            return;
        }
        offset = 0;
    }
    QNetworkRequest request{QUrl(job.url)};
    // Without this header Qt asks for compressed bodies and unpacks them by itself, and sizes and
    // offsets would no longer count the file's bytes.
    request.setRawHeader("Accept-Encoding", "identity");
    if (offset > 0) {
        // With 1000 bytes kept this asks for "bytes=1000-". If-Range makes the server answer 206
        // for an unchanged file and 200 with the whole file otherwise.
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
        request.setRawHeader("If-Range", validator);
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A stall ends the reply with OperationCanceledError, which counts as a time-out and may be
    // retried.
    request.setTransferTimeout(m_settings.stallTimeoutMs);
    job.requestOffset = offset;
    job.headersSeen = false;
    job.failedStatus = 0;
    job.active = true;
    job.progressBytes = offset;
    job.progressClock.start();
    ++job.attemptsMade;
    QNetworkReply *reply = m_network->get(request);
    reply->setReadBufferSize(kTransferReadBuffer);
    job.reply = reply;
    // The slots hold the id, not the job, which may be gone when a signal comes. `this` as the
    // receiver lets halt cut all three connections in one call.
    const QString id = job.task.taskId;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] {
        if (Job *j = find(id))
            onHeaders(*j);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, id] {
        if (Job *j = find(id))
            onData(*j);
    });
    connect(reply, &QNetworkReply::finished, this, [this, id] {
        if (Job *j = find(id))
            onFinished(*j);
    });
    if (job.status != TransferTaskStatus::running)
        setStatus(job, TransferTaskStatus::running);
}

// Returns whether the job goes on reading this answer.
bool TransferWorker::onHeaders(Job &job)
{
    if (job.headersSeen)
        return true;
    const QVariant statusValue = job.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return false;
    const int status = statusValue.toInt();
    if (status >= 300 && status < 400)
        return false; // a redirect the access manager follows
    job.headersSeen = true;
    const QByteArray etag = job.reply->rawHeader("ETag").trimmed();
    const QByteArray lastModified = job.reply->rawHeader("Last-Modified").trimmed();
    const qint64 length = job.reply->header(QNetworkRequest::ContentLengthHeader).isValid()
            ? job.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
            : -1;
    const auto range = parseContentRange(job.reply->rawHeader("Content-Range"));
    const qint64 known = job.task.knownSize > 0 ? job.task.knownSize : -1;
    // With a listed size the size checks below decide instead, so the type is judged only without
    // one. finalFailure destroys the job, and nothing may touch it before the return; that holds
    // for the other branches that call it too.
    if ((status == 200 || status == 206) && known < 0 && !isMediaContentType(job.reply->rawHeader("Content-Type"))) {
        finalFailure(job, TransferTaskStatus::failed, kNotMediaText);
        schedule();
        return false;
    }
    if (status == 206) {
        if (!range || range->first != job.requestOffset) {
            // Not the bytes that follow the partial file: start again from 0.
            halt(job);
            job.restartFromZero = true;
            schedule();
            return false;
        }
        job.expected = range->total >= 0 ? range->total : (length >= 0 ? job.requestOffset + length : -1);
        if (known >= 0 && job.expected >= 0 && job.expected != known) {
            finalFailure(job, TransferTaskStatus::failed, kWrongSizeText);
            schedule();
            return false;
        }
        job.expected = known >= 0 ? known : job.expected;
    } else if (status == 200) {
        if (known >= 0 && length >= 0 && length != known) {
            finalFailure(job, TransferTaskStatus::failed, length == 0 ? kNoFileText : kWrongSizeText);
            schedule();
            return false;
        }
        // A 200 carries the file from byte 0, whatever was asked, so the kept bytes go before the
        // first write.
        if (job.sink->size() > 0) {
            if (const int rc = job.sink->truncate()) {
                failAttempt(job, transferErrnoText(rc), false);
                return false;
            }
        }
        job.requestOffset = 0;
        job.progressBytes = 0;
        job.expected = known >= 0 ? known : length;
    } else if (status == 416) {
        if (range && range->first < 0 && range->total > 0 && range->total == job.requestOffset
            && (known < 0 || range->total == known)) {
            job.expected = range->total;
            halt(job);
            finish(job);
            return false;
        }
        halt(job);
        job.restartFromZero = true;
        schedule();
        return false;
    } else if (status >= 400 || status < 200) {
        // Settled when the answer ends: aborting it here makes the access
        // manager report the failure twice.
        job.failedStatus = status;
        return false;
    } else {
        // Another success (204 No Content, 203, ...) carries no file.
        finalFailure(job, TransferTaskStatus::failed, kNoFileText);
        schedule();
        return false;
    }
    // ifRangeValidator gives a strong tag back unchanged and drops a weak one, so W/"abc" is kept
    // as empty. Stored below, the validators let a later run go on from the partial file.
    const QByteArray strongTag = ifRangeValidator(etag, {}) == etag ? etag : QByteArray();
    if (strongTag != job.etag || lastModified != job.lastModified) {
        job.etag = strongTag;
        job.lastModified = lastModified;
    }
    m_store->updateValidators(job.task.taskId, job.expected, job.etag, job.lastModified);
    sendProgress(job, job.expected > 0 ? double(job.requestOffset) / double(job.expected) : 0.0, -1.0);
    return true;
}

void TransferWorker::onData(Job &job)
{
    if (job.failedStatus) {
        // The read buffer is limited: left unread, a long error page would fill it and the answer
        // would not end.
        job.reply->readAll(); // the error page
        return;
    }
    // On false the job may be halted or destroyed, so it isn't touched again here.
    if (!job.headersSeen && !onHeaders(job))
        return;
    while (job.reply && job.reply->bytesAvailable() > 0) {
        const qint64 n = job.reply->read(m_readBuffer.data(), m_readBuffer.size());
        if (n <= 0)
            break;
        // A body past the size the file has is cut there: the file is not
        // what the server lists.
        if (job.expected >= 0 && job.sink->size() + n > job.expected) {
            // Judged before the write: at 4500 of 5000 bytes, a read of 600 would make 5100 and
            // fails.
            finalFailure(job, TransferTaskStatus::failed, kWrongSizeText);
            schedule();
            return;
        }
        if (const int rc = job.sink->write(m_readBuffer.constData(), n)) {
            halt(job);
            failAttempt(job, transferErrnoText(rc), false);
            return;
        }
    }
    const qint64 elapsed = job.progressClock.elapsed();
    if (elapsed >= m_settings.progressIntervalMs) {
        const qint64 size = job.sink->size();
        // In MiB per second since the last report: 2097152 bytes in 500 ms give 4.0.
        const double speed = elapsed > 0 ? double(size - job.progressBytes) * 1000.0 / double(elapsed) / 1048576.0 : -1;
        job.progressBytes = size;
        job.progressClock.restart();
        sendProgress(job, job.expected > 0 ? std::min(1.0, double(size) / double(job.expected)) : 0.0, speed);
    }
}

void TransferWorker::onFinished(Job &finished)
{
    // Copied, since onHeaders and onData can destroy the job the reference points to.
    const QString id = finished.task.taskId;
    if (!finished.headersSeen && finished.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        onHeaders(finished);
    if (Job *job = find(id); job && job->reply)
        onData(*job); // what is still buffered
    Job *current = find(id);
    if (!current || !current->reply)
        return;
    Job &job = *current;
    const QNetworkReply::NetworkError error = job.reply->error();
    halt(job);
    // An HTTP failure can set a network error as well, so the status is looked at first for its
    // own text and retry rule: 503 may be retried, 403 fails, and 404 ends as notFound.
    if (const int status = std::exchange(job.failedStatus, 0)) {
        if (status == 404) {
            finalFailure(job, TransferTaskStatus::notFound, transferHttpFailureText(status));
            schedule();
        } else {
            failAttempt(job, transferHttpFailureText(status), isRetryableTransferStatus(status));
        }
        return;
    }
    if (!job.headersSeen && error == QNetworkReply::NoError) {
        failAttempt(job, QStringLiteral("Download failed"), false); // an answer without a usable status
        return;
    }
    if (error != QNetworkReply::NoError) {
        failAttempt(job, transferNetworkFailureText(error), isRetryableTransferError(error));
        return;
    }
    finish(job);
}

void TransferWorker::finish(Job &job)
{
    const QString part = partPath(job);
    const qint64 size = QFileInfo(part).size();
    // With 3000 of 5000 bytes, the retry can ask for the rest. A file longer than expected can't
    // be mended by adding bytes, so it starts again at 0.
    if (job.expected >= 0 && size != job.expected) {
        if (size > job.expected)
            job.restartFromZero = true;
        failAttempt(job, kCutText, true);
        return;
    }
    // Without a size listed for the file, an answer too small for any media
    // file is the server's error, never the file.
    if (job.task.knownSize <= 0 && size < kMinPlausibleMediaBytes) {
        finalFailure(job, TransferTaskStatus::failed, kNoFileText);
        schedule();
        return;
    }
    // Whether the answer had the file whole only its container tells: a
    // server that lists no size, or lists a wrong one, ends its answer early
    // or sends a page or noise under a media type.
    if (m_checksMedia) {
        // The job stays running and idle until mediaChecked; pausing or cancelling clears the
        // flag, and the late verdict is then ignored.
        job.checking = true;
        Q_EMIT mediaCheckNeeded(job.task.taskId, part);
        return;
    }
    complete(job, part, size);
}

void TransferWorker::mediaChecked(const QString &taskId, MediaFileVerdict verdict)
{
    Job *job = find(taskId);
    if (!job || !job->checking || job->status != TransferTaskStatus::running)
        return; // paused, cancelled or gone meanwhile
    job->checking = false;
    const QString part = partPath(*job);
    switch (verdict) {
    case MediaFileVerdict::unknown:
        appLogger(lcTransfers())
                .warning(QStringLiteral("Transfer task ") + taskId
                         + QStringLiteral(": the player could not probe the file; its answer's size decides"));
        [[fallthrough]];
    case MediaFileVerdict::complete:
        complete(*job, part, QFileInfo(part).size());
        return;
    case MediaFileVerdict::incomplete: {
        // The same cut twice: the server gives no more of the file, and
        // asking again only repeats it.
        const qint64 size = QFileInfo(part).size();
        // A first cut at 4000000 bytes may be retried. If the next probe finds 4000000 again,
        // `again` is true and the task fails, whatever retries are left.
        const bool again = job->cutAt == size;
        job->cutAt = size;
        failAttempt(*job, kCutText, !again);
        return;
    }
    case MediaFileVerdict::notMedia:
        finalFailure(*job, TransferTaskStatus::failed, kNotMediaFileText);
        schedule();
        return;
    }
}

void TransferWorker::complete(Job &job, const QString &part, qint64 size)
{
    // Takes off ".part", 5 characters. The rename stays in one folder and replaces a file already
    // there in one step, so a half-written file isn't seen under the final name.
    const QString target = part.chopped(5);
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        finalFailure(job, TransferTaskStatus::failed, transferErrnoText(errno));
        schedule();
        return;
    }
    job.expected = size;
    sendProgress(job, 1.0, -1.0);
    setStatus(job, TransferTaskStatus::complete);
    drop(job.task.taskId);
    schedule();
}

void TransferWorker::halt(Job &job)
{
    job.checking = false;
    // abort emits finished at once, so the reply is taken from the job and disconnected before it,
    // or onFinished would settle a job being halted. deleteLater is needed because halt may run
    // inside one of the reply's own signals.
    if (QNetworkReply *reply = std::exchange(job.reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (job.sink) {
        job.sink->close();
        job.sink.reset();
    }
    job.active = false;
}

void TransferWorker::failAttempt(Job &job, const QString &text, bool retryable)
{
    halt(job);
    if (!retryable || job.attemptsLeft <= 0) {
        finalFailure(job, TransferTaskStatus::failed, text);
        schedule();
        return;
    }
    --job.attemptsLeft;
    const int made = job.task.retries - job.attemptsLeft;
    // Doubles with each retry up to a minute: a retryDelayMs of 1000 gives 1000, 2000, 4000 ms and
    // so on, and the seventh, 64000, is cut to 60000. The shift stops at 10.
    const qint64 delay = std::min<qint64>(60'000, qint64(m_settings.retryDelayMs) << std::min(made - 1, 10));
    appLogger(lcTransfers())
            .debug(QStringLiteral("Transfer task ") + job.task.taskId + QStringLiteral(" failed (") + text
                   + QStringLiteral("); retrying in ") + QString::number(delay) + QStringLiteral(" ms"));
    setStatus(job, TransferTaskStatus::waitingToRetry);
    const QString id = job.task.taskId;
    // The job may have been paused, cancelled or dropped during the wait, so it is looked up by id
    // and must still be waiting.
    QTimer::singleShot(delay, this, [this, id] {
        Job *waiting = find(id);
        if (!waiting || waiting->status != TransferTaskStatus::waitingToRetry)
            return;
        setStatus(*waiting, TransferTaskStatus::enqueued);
        schedule();
    });
    schedule();
}

void TransferWorker::finalFailure(Job &job, TransferTaskStatus status, const QString &text)
{
    // The file is closed, then removed, and the status is stored before drop frees the job. No
    // caller may use its reference afterwards.
    halt(job);
    const QString part = partPath(job);
    if (!part.isEmpty())
        QFile::remove(part);
    setStatus(job, status, TransferException{text});
    drop(job.task.taskId);
}

void TransferWorker::setStatus(Job &job, TransferTaskStatus status, std::optional<TransferException> exception)
{
    job.status = status;
    const bool wanted = transferWantsStatus(job.task);
    const double progress = status == TransferTaskStatus::complete ? 1.0 : 0.0;
    // Stored before the signal, so a final status whose report is lost is found by
    // undeliveredStatusUpdates. Only a final status that the task asked to hear of is kept as
    // undelivered. The progress stored is 1 or 0; fractions go out by sendProgress alone.
    if (m_store)
        m_store->updateStatus(job.task.taskId, status, progress, job.expected, exception,
                              !(wanted && isFinalTransferStatus(status)));
    if (!wanted)
        return;
    TransferUpdate update;
    update.status = TransferStatusUpdate{job.task, status, std::move(exception)};
    Q_EMIT updated(update);
}

void TransferWorker::sendProgress(Job &job, double fraction, double speed)
{
    if (!transferWantsProgress(job.task))
        return;
    TransferUpdate update;
    update.progress = TransferProgressUpdate{job.task, fraction, speed, job.expected};
    Q_EMIT updated(update);
}

void TransferWorker::drop(const QString &taskId)
{
    Job *job = find(taskId);
    if (!job)
        return;
    halt(*job);
    // taskId may refer into the job itself, as when finalFailure passes it, so the job is erased
    // last and taskId isn't read after that.
    m_index.remove(taskId);
    std::erase_if(m_jobs, [job](const std::unique_ptr<Job> &j) { return j.get() == job; });
}

} // namespace zorvan
