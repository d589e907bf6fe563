#include "app/services/preference_store.h"

#include "app/services/services_log.h"
#include "app/services/task_helpers.h"
#include "app/utils/app_logger.h"
#include "app/utils/errors.h"
#include "app/utils/private_files.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The offset of the first byte that breaks strict UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF), or none.
std::optional<qint64> firstInvalidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return i;
        }
        if (i + len > n)
            return i;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += len;
    }
    return std::nullopt;
}

std::atomic<quint64> g_tempCounter{0};

[[noreturn]] void throwIo(const char *what, const QByteArray &path, int err)
{
    throw PreferenceStoreError(QString::fromLatin1(what) + QLatin1Char(' ') + QFile::decodeName(path)
                               + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)));
}

void writeAll(int fd, const QByteArray &bytes, const QByteArray &path)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwIo("could not write", path, errno);
        }
        data += n;
        left -= n;
    }
}

void syncFolder(const QByteArray &folder)
{
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        throwIo("could not open folder", folder, errno);
    const int rc = ::fsync(dfd);
    const int err = errno;
    ::close(dfd);
    if (rc != 0 && err != EINVAL) // some file systems cannot sync a folder
        throwIo("could not flush folder", folder, err);
}

QThreadPool &writerPool()
{
    // One writer thread: writes of every store happen one after another in
    // the order they were asked for.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

// Serialises and writes on the writer thread; the entries' texts are shared,
// not copied, so taking the snapshot costs the UI thread little.
QFuture<void> writeInBackground(const QString &path, StoreEntries entries)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    writerPool().start([promise, path, entries = std::move(entries)] {
        try {
            writeFileDurably(path, serializeStoreEntries(entries));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QCoro::Task<void> awaitRound(std::optional<SharedFuture<void>> round)
{
    if (round)
        co_await *round;
}

QByteArray readWholeFile(const QString &path, bool *exists)
{
    QFile file(path);
    if (!file.exists()) {
        *exists = false;
        return {};
    }
    *exists = true;
    if (!file.open(QIODevice::ReadOnly))
        throw PreferenceStoreError(QStringLiteral("could not open ") + path + QStringLiteral(": ") + file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PreferenceStoreError(QStringLiteral("could not read ") + path + QStringLiteral(": ") + file.errorString());
    return bytes;
}

StoreEntries parseOrThrow(const QByteArray &bytes, const QString &path)
{
    auto parsed = parseStoreBytes(bytes);
    if (auto *failure = std::get_if<StoreParseFailure>(&parsed))
        throw PreferenceStoreError(QStringLiteral("could not parse ") + path + QStringLiteral(": ") + failure->message);
    return std::get<StoreEntries>(std::move(parsed));
}

// Temporary files left behind by a writer that died mid-write.
void removeStaleTempFiles(const QString &path)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    const QString stem = info.fileName() + QStringLiteral(".tmp-");
    const auto names = dir.entryList({stem + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const qint64 pid = name.mid(stem.size()).section(QLatin1Char('-'), 0, 0).toLongLong();
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue; // a live process may still be writing it
        dir.remove(name);
    }
}

} // namespace

QString prefValueTypeName(const PrefValue &value)
{
    return std::visit(Overloaded{[](bool) { return QStringLiteral("bool"); },
                                 [](qint64) { return QStringLiteral("int"); },
                                 [](double) { return QStringLiteral("double"); },
                                 [](const QString &) { return QStringLiteral("String"); },
                                 [](const QStringList &) { return QStringLiteral("List<String>"); }},
                      value);
}

Json prefValueToJson(const PrefValue &value)
{
    return std::visit(Overloaded{[](bool v) { return Json(v); }, [](qint64 v) { return Json(std::int64_t(v)); },
                                 [](double v) { return Json(v); },
                                 [](const QString &v) { return Json(v.toStdString()); },
                                 [](const QStringList &v) {
                                     Json list = Json::array();
                                     for (const QString &s : v)
                                         list.push_back(s.toStdString());
                                     return list;
                                 }},
                      value);
}

std::optional<PrefValue> prefValueFromJson(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return PrefValue(value.get<bool>());
    case Json::value_t::number_integer:
        return PrefValue(qint64(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return PrefValue(qint64(u));
    }
    case Json::value_t::number_float:
        return PrefValue(value.get<double>());
    case Json::value_t::string:
        return PrefValue(QString::fromStdString(value.get<std::string>()));
    case Json::value_t::array: {
        QStringList list;
        list.reserve(qsizetype(value.size()));
        for (const Json &element : value) {
            if (!element.is_string())
                return std::nullopt;
            list.push_back(QString::fromStdString(element.get<std::string>()));
        }
        return PrefValue(std::move(list));
    }
    default:
        return std::nullopt;
    }
}

bool isStrictUtf8(const QByteArray &bytes) { return !firstInvalidUtf8(bytes).has_value(); }

PreferenceTypeError::PreferenceTypeError(const QString &key, const QString &expected, const QString &actual)
    : TypeError(QStringLiteral("the value stored under \"%1\" is a %2, not a %3").arg(key, actual, expected))
{
}

std::variant<StoreEntries, StoreParseFailure> parseStoreBytes(const QByteArray &bytes)
{
    const QString formatException = QStringLiteral("FormatException");
    if (auto bad = firstInvalidUtf8(bytes))
        return StoreParseFailure{formatException, *bad, QStringLiteral("Invalid UTF-8 byte")};
    if (bytes.isEmpty())
        return StoreEntries{};
    Json doc;
    try {
        doc = Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::parse_error &e) {
        // The parser counts bytes from 1; report the character offset.
        const qint64 byteOffset = std::clamp<qint64>(qint64(e.byte) - 1, 0, bytes.size());
        const qint64 offset = QString::fromUtf8(bytes.constData(), byteOffset).size();
        return StoreParseFailure{formatException, offset, errorText(std::current_exception())};
    }
    if (!doc.is_object())
        return StoreParseFailure{formatException, std::nullopt, QStringLiteral("The store is not a JSON object")};
    StoreEntries entries;
    entries.reserve(doc.size());
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        auto value = prefValueFromJson(it.value());
        const QString key = QString::fromStdString(it.key());
        if (!value)
            return StoreParseFailure{formatException, std::nullopt,
                                     QStringLiteral("Unsupported value under \"%1\"").arg(key)};
        entries.emplace_back(key, std::move(*value));
    }
    return entries;
}

QByteArray serializeStoreEntries(const StoreEntries &entries)
{
    Json doc = Json::object();
    for (const auto &[key, value] : entries)
        doc[key.toStdString()] = prefValueToJson(value);
    const std::string text = doc.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

void writeFileDurably(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const QByteArray temp = target + ".tmp-" + QByteArray::number(qint64(::getpid())) + "-"
        + QByteArray::number(g_tempCounter.fetch_add(1));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throwIo("could not create", temp, errno);
    try {
        writeAll(fd, bytes, temp);
        if (::fsync(fd) != 0)
            throwIo("could not flush", temp, errno);
        if (::close(fd) != 0)
            throwIo("could not close", temp, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.constData());
        throw;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        throwIo("could not rename onto", target, err);
    }
    syncFolder(folder);
}

void copyFileOwnerOnly(const QString &from, const QString &to)
{
    bool exists = false;
    const QByteArray bytes = readWholeFile(from, &exists);
    if (!exists)
        throw PreferenceStoreError(QStringLiteral("could not copy ") + from + QStringLiteral(": the file does not exist"));
    writeFileDurably(to, bytes);
}

PreferenceStore::PreferenceStore(QString path) : m_path(std::move(path)) {}

PreferenceStore::~PreferenceStore() = default;

QCoro::Task<std::shared_ptr<PreferenceStore>> PreferenceStore::open(QString path, QString legacyPath)
{
    bool exists = false;
    const QByteArray bytes = readWholeFile(path, &exists);
    std::shared_ptr<PreferenceStore> store(new PreferenceStore(path));
    store->load(parseOrThrow(bytes, path));
    if (exists) {
        restrictToOwner(path);
        removeStaleTempFiles(path);
    }

    if (!store->containsKey(legacyMigrationMarker())) {
        if (!legacyPath.isEmpty()) {
            bool legacyExists = false;
            const QByteArray legacyBytes = readWholeFile(legacyPath, &legacyExists);
            const Json legacy = Json::parse(legacyBytes.constBegin(), legacyBytes.constEnd(), nullptr, false);
            if (legacyExists && legacy.is_object()) {
                const std::string prefix = legacyKeyPrefix().toStdString();
                for (auto it = legacy.begin(); it != legacy.end(); ++it) {
                    if (it.key().size() <= prefix.size() || it.key().compare(0, prefix.size(), prefix) != 0)
                        continue;
                    if (auto value = prefValueFromJson(it.value()))
                        store->set(QString::fromStdString(it.key().substr(prefix.size())), *value);
                }
            }
        }
        co_await store->setBool(legacyMigrationMarker(), true);
    }
    co_return store;
}

void PreferenceStore::load(const StoreEntries &entries)
{
    m_entries.clear();
    m_entries.reserve(qsizetype(entries.size()));
    m_nextOrder = 0;
    for (const auto &[key, value] : entries) {
        auto it = m_entries.find(key);
        if (it != m_entries.end())
            it->value = value;
        else
            m_entries.insert(key, Slot{value, m_nextOrder++});
    }
}

StoreEntries PreferenceStore::snapshot() const
{
    std::vector<std::pair<quint64, std::pair<QString, PrefValue>>> ordered;
    ordered.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        ordered.push_back({it->order, {it.key(), it->value}});
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    StoreEntries entries;
    entries.reserve(ordered.size());
    for (auto &item : ordered)
        entries.push_back(std::move(item.second));
    return entries;
}

QStringList PreferenceStore::keys() const
{
    std::vector<std::pair<quint64, QString>> ordered;
    ordered.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        ordered.emplace_back(it->order, it.key());
    std::sort(ordered.begin(), ordered.end());
    QStringList keys;
    keys.reserve(qsizetype(ordered.size()));
    for (auto &item : ordered)
        keys.push_back(std::move(item.second));
    return keys;
}

std::optional<PrefValue> PreferenceStore::get(const QString &key) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return std::nullopt;
    return it->value;
}

template <typename T>
std::optional<T> PreferenceStore::typed(const QString &key, const char *expected) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return std::nullopt;
    if (const T *value = std::get_if<T>(&it->value))
        return *value;
    throw PreferenceTypeError(key, QString::fromLatin1(expected), prefValueTypeName(it->value));
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const { return typed<bool>(key, "bool"); }
std::optional<qint64> PreferenceStore::getInt(const QString &key) const { return typed<qint64>(key, "int"); }
std::optional<double> PreferenceStore::getDouble(const QString &key) const { return typed<double>(key, "double"); }
std::optional<QString> PreferenceStore::getString(const QString &key) const { return typed<QString>(key, "String"); }
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    return typed<QStringList>(key, "List<String>");
}

QCoro::Task<void> PreferenceStore::set(const QString &key, const PrefValue &value)
{
    if (const double *d = std::get_if<double>(&value); d && !std::isfinite(*d))
        throw ArgumentError(QStringLiteral("a preference cannot hold a non-finite number"));
    auto it = m_entries.find(key);
    bool changed = true;
    if (it == m_entries.end())
        m_entries.insert(key, Slot{value, m_nextOrder++});
    else if (it->value == value)
        changed = false;
    else
        it->value = value;
    return afterChange(changed);
}

QCoro::Task<void> PreferenceStore::remove(const QString &key)
{
    return afterChange(m_entries.remove(key) > 0);
}

QCoro::Task<void> PreferenceStore::flush() { return afterChange(false); }

QCoro::Task<void> PreferenceStore::afterChange(bool changed)
{
    std::optional<SharedFuture<void>> wait;
    if (changed || m_lastWriteFailed) {
        if (!m_pendingRound)
            m_pendingRound.emplace();
        wait = m_pendingRound->future();
        scheduleFlush();
    } else if (m_pendingRound) {
        wait = m_pendingRound->future();
    } else if (m_inFlightRound) {
        wait = m_inFlightRound->future();
    }
    return awaitRound(std::move(wait));
}

void PreferenceStore::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    flushLoop(shared_from_this());
}

QCoro::Task<void> PreferenceStore::flushLoop(std::shared_ptr<PreferenceStore> self)
{
    // Let the rest of this turn's changes join the first write.
    co_await NextTurn{};
    while (self->m_pendingRound) {
        Promise<void> round = *self->m_pendingRound;
        self->m_pendingRound.reset();
        self->m_inFlightRound = round;
        std::exception_ptr error;
        try {
            co_await writeInBackground(self->m_path, self->snapshot());
        } catch (...) {
            error = std::current_exception();
        }
        self->m_inFlightRound.reset();
        self->m_lastWriteFailed = bool(error);
        if (error)
            round.setException(error);
        else
            round.setValue();
    }
    self->m_flushScheduled = false;
}

QCoro::Task<void> PreferenceStore::reload()
{
    auto self = shared_from_this();
    try {
        co_await self->flush();
    } catch (...) {
        // A failed write leaves the file as it was; the file still wins.
        appLogger(lcPrefs()).debug(QStringLiteral("Pending preference writes failed before a reload"),
                                   errorText(std::current_exception()));
    }
    bool exists = false;
    const QByteArray bytes = readWholeFile(self->m_path, &exists);
    self->load(parseOrThrow(bytes, self->m_path));
    self->m_lastWriteFailed = false;
}

} // namespace zorvan
