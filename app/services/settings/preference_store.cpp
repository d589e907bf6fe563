/*
 * Keeps typed preferences in memory and writes them as one JSON object to a file. open() reads and
 * parses the file, then carries over the legacy entries once; after that, reads are answered from
 * the cache alone. A change goes through put() or erase() into the cache at once, and
 * afterChange() returns a task that ends with the write round covering it. flushLoop() runs the
 * rounds one after another, each writing a whole snapshot in the background, so changes made in
 * one turn share a write. The slots hold the order of the keys, and the index maps each key to its
 * slot.
 */
#include "app/services/settings/preference_store.h"

#include "app/services/services_log.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/durable_file.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/private_files.h"
#include "app/utils/text/utf8.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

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

// Joins several lambdas into one callable for std::visit, which picks the overload matching the
// type held. Leaving out a type of the variant is a compile error unless it converts to another
// overload's parameter.
template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

QByteArray serializeUniqueEntries(const StoreEntries &entries);

// Serialises and writes off the UI thread; the entries' texts are shared,
// not copied, so taking the snapshot costs the UI thread little. A store
// writes one round at a time (flushLoop), so its writes land in order.
QCoro::Task<void> writeInBackground(const QString &path, StoreEntries entries, PreferenceStore::FileWriter writer)
{
    // The lambda owns the path, entries and writer, so the pool thread does not reach into the
    // store while the UI thread goes on changing it.
    auto write = [path, entries = std::move(entries), writer = std::move(writer)] {
        const QByteArray bytes = serializeUniqueEntries(entries);
        if (writer)
            writer(path, bytes);
        else
            writeFileDurably(path, bytes);
    };
    co_await runInPool(std::move(write));
}

QByteArray readWholeFile(const QString &path, bool *exists)
{
    QFile file(path);
    // A missing file is not an error here: the caller learns of it through `exists` and can tell
    // it from a file of no bytes.
    if (!file.exists()) {
        *exists = false;
        return {};
    }
    *exists = true;
    if (!file.open(QIODevice::ReadOnly))
        throw PreferenceStoreError(QStringLiteral("could not open ") + path + QStringLiteral(": ")
                                   + file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off, so the error state has to be
    // checked; otherwise a cut text would pass as the whole file.
    if (file.error() != QFileDevice::NoError)
        throw PreferenceStoreError(QStringLiteral("could not read ") + path + QStringLiteral(": ")
                                   + file.errorString());
    return bytes;
}

// The entries of the file's bytes; none when there is no file.
StoreEntries parseOrThrow(const QByteArray &bytes, const QString &path, bool exists)
{
    // No file means a new, empty store, whereas an existing file without bytes goes on to the
    // parser and is refused there.
    if (!exists)
        return {};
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
        // The writer's process id follows the stem: from "store.tmp-4242-7" the section taken is
        // 4242. A name without a number gives 0 and is removed without a probe.
        const qint64 pid = name.mid(stem.size()).section(QLatin1Char('-'), 0, 0).toLongLong();
        // Signal 0 sends nothing and only tests whether the process exists; EPERM means that it
        // does but belongs to another user.
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue; // a live process may still be writing it
        dir.remove(name);
    }
}

// Collects a store file's members in one pass, in the file's order. A value
// the store cannot hold is kept as none and the parse goes on, so that a
// syntax error further on is still the failure reported, as a whole-document
// parse would. A member given twice keeps its first place and its last value.
class StoreMembersReader final : public nlohmann::json_sax<Json>
{
public:
    // In a pair, nullopt marks a member whose value the store cannot hold. parseStoreBytes turns
    // it into a failure once the syntax has proved sound.
    std::vector<std::pair<QString, std::optional<PrefValue>>> members;
    bool notAnObject = false;
    std::optional<std::size_t> errorByte; // where the parse failed, counted from 1
    QString errorMessage;

    bool null() override { return value(std::nullopt); }
    bool boolean(bool v) override { return value(PrefValue(v)); }
    bool number_integer(number_integer_t v) override { return value(PrefValue(qint64(v))); }
    bool number_unsigned(number_unsigned_t v) override
    {
        // Numbers above the qint64 maximum become none, since the cast would otherwise wrap them
        // to negative values.
        if (v > number_unsigned_t(std::numeric_limits<qint64>::max()))
            return value(std::nullopt);
        return value(PrefValue(qint64(v)));
    }
    bool number_float(number_float_t v, const string_t &) override { return value(PrefValue(double(v))); }
    bool string(string_t &v) override
    {
        // Depth 2 with m_listFits set means directly inside a member's array. In other places the
        // text goes through value(), which makes it a member or rejects the surrounding list.
        if (m_depth == 2 && m_listFits) {
            m_list.push_back(QString::fromStdString(v));
            return true;
        }
        return value(PrefValue(QString::fromStdString(v)));
    }
    bool binary(binary_t &) override { return value(std::nullopt); }
    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t &k) override
    {
        // Keys of nested objects are passed over, so m_key still names the top-level member when
        // close() adds it.
        if (m_depth == 1)
            m_key = QString::fromStdString(k);
        return true;
    }
    bool parse_error(std::size_t position, const std::string &, const Json::exception &ex) override
    {
        // Returning false stops the parse, and errorByte is the sign by which parseStoreBytes
        // recognises a syntax error.
        errorByte = position;
        errorMessage = jsonParseFailure(ex.what(), position).message(); // without the text it last read
        return false;
    }

private:
    // The depth decides what a scalar is: at 0 it is the whole document, at 1 a member's value,
    // and deeper it is something that spoils the list being collected.
    bool value(std::optional<PrefValue> v)
    {
        if (m_depth == 0)
            notAnObject = true;
        else if (m_depth == 1)
            add(std::move(v));
        else
            m_listFits = false; // inside a member's list: only texts belong there
        return true;
    }
    bool open(bool list)
    {
        // Only an outermost object enters depth 1 here. An outermost array also reaches depth 1
        // below, but with notAnObject set, so add() drops its elements.
        if (m_depth == 0 && !list) {
            m_depth = 1;
            return true;
        }
        if (m_depth == 0)
            notAnObject = true;
        else if (m_depth == 1) {
            m_listFits = list;
            m_list.clear();
        } else {
            m_listFits = false;
        }
        ++m_depth;
        return true;
    }
    bool close()
    {
        // Coming back to depth 1 completes a nested member. For {"a":["x",1]} the array opens at
        // depth 2, "x" is collected, 1 clears m_listFits, and closing adds "a" as none. Closing
        // the outermost object gives depth 0 and adds nothing.
        if (--m_depth == 1)
            add(m_listFits ? std::optional<PrefValue>(std::move(m_list)) : std::nullopt);
        return true;
    }
    void add(std::optional<PrefValue> v)
    {
        if (notAnObject)
            return;
        // For a repeated key the later value wins, even when it is none, so an unsupported last
        // value still makes the file fail.
        const auto it = m_positions.constFind(m_key);
        if (it != m_positions.cend()) {
            members[size_t(*it)].second = std::move(v);
            return;
        }
        m_positions.insert(m_key, qsizetype(members.size()));
        members.emplace_back(m_key, std::move(v));
    }

    int m_depth = 0;
    QString m_key;
    QStringList m_list;
    // True while the array being read has held nothing but texts. An empty array therefore becomes
    // an empty list, and a nested object becomes none.
    bool m_listFits = false;
    QHash<QString, qsizetype> m_positions;
};

// Writes compact JSON into one buffer exactly as nlohmann's dump() does: the
// same escapes in texts (valid UTF-8 passes as it is; '"', '\\' and the
// control characters are escaped, as \b \t \n \f \r or \u00xx), and reals
// formatted by the library itself. Building the whole document as an ordered
// object and dumping it costs several times as much for a large store.
class CompactJsonWriter
{
public:
    explicit CompactJsonWriter(qsizetype reserve) { m_out.reserve(reserve); }
    void raw(char c) { m_out.append(c); }
    void text(QStringView value)
    {
        m_out.append('"');
        const qsizetype start = m_out.size();
        // requiredSpace() is an upper bound for the encoded size. The text is encoded straight
        // into the buffer, then the unused end is cut off.
        m_out.resize(start + m_utf8.requiredSpace(value.size()));
        char *end = m_utf8.appendToBuffer(m_out.data() + start, value);
        m_out.truncate(end - m_out.constData());
        const auto needsEscape = [](char c) { return uchar(c) < 0x20 || c == '"' || c == '\\'; };
        const auto first = std::find_if(m_out.cbegin() + start, m_out.cend(), needsEscape);
        if (first != m_out.cend()) {
            // The tail is copied out before the cut because escaping makes it longer. For a"b the
            // buffer goes back to a, then escape() appends \" and b. Texts that need no escape
            // skip this second pass.
            const QByteArray tail = m_out.mid(first - m_out.cbegin());
            m_out.truncate(first - m_out.cbegin());
            for (const char c : tail)
                escape(c);
        }
        m_out.append('"');
    }
    void value(const PrefValue &value)
    {
        std::visit(Overloaded{[this](bool v) { m_out.append(v ? "true" : "false"); },
                              [this](qint64 v) { m_out.append(QByteArray::number(v)); },
                              [this](double v) {
                                  // The library writes 1.0 as 1.0, not 1, so a double is read back
                                  // as a double and getDouble() still accepts it after a restart.
                                  const std::string number = Json(v).dump();
                                  m_out.append(number.data(), qsizetype(number.size()));
                              },
                              [this](const QString &v) { text(v); },
                              [this](const QStringList &v) {
                                  raw('[');
                                  for (qsizetype i = 0; i < v.size(); ++i) {
                                      if (i > 0)
                                          raw(',');
                                      text(v[i]);
                                  }
                                  raw(']');
                              }},
                   value);
    }
    QByteArray take() { return std::move(m_out); }

private:
    void escape(char c)
    {
        switch (c) {
        case '\b':
            m_out.append("\\b");
            return;
        case '\t':
            m_out.append("\\t");
            return;
        case '\n':
            m_out.append("\\n");
            return;
        case '\f':
            m_out.append("\\f");
            return;
        case '\r':
            m_out.append("\\r");
            return;
        case '"':
            m_out.append("\\\"");
            return;
        case '\\':
            m_out.append("\\\\");
            return;
        default:
            break;
        }
        // The tail also holds ordinary characters, which pass unchanged. The cast to uchar
        // matters: bytes of multi-byte UTF-8 would be negative as signed char and would look like
        // control characters.
        if (uchar(c) >= 0x20) {
            m_out.append(c);
            return;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        const char code[] = {'\\', 'u', '0', '0', kHex[uchar(c) >> 4], kHex[uchar(c) & 0xF]};
        m_out.append(code, sizeof code);
    }

    QByteArray m_out;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
};

// The store file of entries whose keys are all different (a snapshot of the cache).
QByteArray serializeUniqueEntries(const StoreEntries &entries)
{
    // Only a starting size to save reallocations, 482 bytes for 10 entries; the buffer grows when
    // the texts need more.
    CompactJsonWriter out(qsizetype(entries.size()) * 48 + 2);
    out.raw('{');
    bool first = true;
    for (const auto &[key, value] : entries) {
        if (!first)
            out.raw(',');
        first = false;
        out.text(key);
        out.raw(':');
        out.value(value);
    }
    out.raw('}');
    return out.take();
}

} // namespace

// The names have to match the `expected` texts the typed getters pass, as both appear together in
// PreferenceTypeError's message.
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

// Returns nullopt for null, for objects and for integers above the qint64 range.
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
            // One element that is not a text rejects the whole array; no shortened list is
            // returned. An empty array gives an empty list.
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

// The multi-argument arg() fills the places in one pass, so a key that itself contains "%2" is not
// filled in again. Note the order: the actual type comes before the expected one.
PreferenceTypeError::PreferenceTypeError(const QString &key, const QString &expected, const QString &actual)
    : TypeError(QStringLiteral("the value stored under \"%1\" is a %2, not a %3").arg(key, actual, expected))
{}

std::variant<StoreEntries, StoreParseFailure> parseStoreBytes(const QByteArray &bytes)
{
    const QString formatException = QStringLiteral("FormatException");
    // Checked ahead of the parser so that an encoding error is reported with its byte position,
    // and so that the later conversion to QString meets valid text only.
    if (auto bad = firstInvalidUtf8(bytes))
        return StoreParseFailure{formatException, qint64(*bad), QStringLiteral("Invalid UTF-8 byte")};
    // The store always writes an object, "{}" when it holds nothing: a file
    // of no bytes is what a full disk or a cut write left, not a new store.
    if (bytes.isEmpty())
        return StoreParseFailure{formatException, std::nullopt, QStringLiteral("The store file is empty")};
    // Read as a stream of members: an ordered object finds each member by a
    // linear scan, which would make a large store cost the square of its size.
    StoreMembersReader reader;
    // The result can be ignored: parse_error() is the one callback that returns false, and it sets
    // errorByte.
    Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader);
    if (reader.errorByte) {
        // The parser counts bytes from 1; report the character offset.
        const qint64 byteOffset = std::clamp<qint64>(qint64(*reader.errorByte) - 1, 0, bytes.size());
        // Counts UTF-16 units up to the error. In {"é"x the x is byte 6, so byteOffset is 5, and
        // those five bytes decode to 4 characters because é takes two bytes.
        const qint64 offset = QString::fromUtf8(bytes.constData(), byteOffset).size();
        return StoreParseFailure{formatException, offset, reader.errorMessage};
    }
    if (reader.notAnObject)
        return StoreParseFailure{formatException, std::nullopt, QStringLiteral("The store is not a JSON object")};
    StoreEntries entries;
    entries.reserve(reader.members.size());
    for (auto &[key, value] : reader.members) {
        if (!value)
            return StoreParseFailure{formatException, std::nullopt,
                                     QStringLiteral("Unsupported value under \"%1\"").arg(key)};
        entries.emplace_back(std::move(key), std::move(*value));
    }
    return entries;
}

QByteArray serializeStoreEntries(const StoreEntries &entries)
{
    // Callers may pass a key twice, while serializeUniqueEntries() would write both. The first
    // place and the last value are kept: a=1, b=2, a=3 becomes {"a":3,"b":2}.
    QHash<QString, size_t> positions;
    positions.reserve(qsizetype(entries.size()));
    StoreEntries unique;
    for (const auto &[key, value] : entries) {
        const auto known = positions.constFind(key);
        if (known != positions.cend()) {
            unique[*known].second = value;
            continue;
        }
        positions.insert(key, unique.size());
        unique.emplace_back(key, value);
    }
    return serializeUniqueEntries(unique);
}

namespace {

// Runs a durable write, its failure as the store's error.
template <typename Write>
auto asStoreError(Write write) -> decltype(write())
{
    // Only FileSystemError is translated, so that callers deal with one error type for the file;
    // other exceptions pass through as they are.
    try {
        return write();
    } catch (const FileSystemError &e) {
        throw PreferenceStoreError(e.message());
    }
}

} // namespace

void writeFileDurably(const QString &path, const QByteArray &bytes)
{
    asStoreError([&] {
        DurableFileWriter file(path);
        file.write(bytes);
        file.commit();
    });
}

bool createFileDurably(const QString &path, const QByteArray &bytes)
{
    return asStoreError([&] {
        DurableFileWriter file(path);
        file.write(bytes);
        return file.commitIfAbsent();
    });
}

void copyFileOwnerOnly(const QString &from, const QString &to)
{
    bool exists = false;
    const QByteArray bytes = readWholeFile(from, &exists);
    // Without this check a missing source would be copied as an empty file, which the store
    // refuses to parse.
    if (!exists)
        throw PreferenceStoreError(QStringLiteral("could not copy ") + from
                                   + QStringLiteral(": the file does not exist"));
    writeFileDurably(to, bytes);
}

PreferenceStore::PreferenceStore(QString path) : m_path(std::move(path)) {}

PreferenceStore::~PreferenceStore() = default;

QCoro::Task<std::shared_ptr<PreferenceStore>> PreferenceStore::open(QString path, QString legacyPath)
{
    bool exists = false;
    const QByteArray bytes = readWholeFile(path, &exists);
    std::shared_ptr<PreferenceStore> store(new PreferenceStore(path));
    // Parsing comes before the steps that touch the disk, so a file that cannot be parsed is left
    // as it was, with its temporary files, for the recovery.
    store->load(parseOrThrow(bytes, path, exists));
    if (exists) {
        restrictToOwner(path);
        removeStaleTempFiles(path);
    }

    if (!store->containsKey(legacyMigrationMarker())) {
        if (!legacyPath.isEmpty()) {
            bool legacyExists = false;
            const QByteArray legacyBytes = readWholeFile(legacyPath, &legacyExists);
            // With exceptions turned off, bad or missing JSON gives a discarded value, which is
            // not an object. Nothing is carried over then, but the marker is still set, so the
            // legacy file is not read again.
            const Json legacy = Json::parse(legacyBytes.constBegin(), legacyBytes.constEnd(), nullptr, false);
            if (legacyExists && legacy.is_object()) {
                const std::string prefix = legacyKeyPrefix().toStdString();
                for (auto it = legacy.begin(); it != legacy.end(); ++it) {
                    // Only keys that are longer than the prefix and start with it belong to the
                    // store. With a prefix "p.", "p.theme" becomes "theme", while "p." alone is
                    // skipped because no name would be left.
                    if (it.key().size() <= prefix.size() || it.key().compare(0, prefix.size(), prefix) != 0)
                        continue;
                    // Legacy values of unsupported types are left out without failing the opening.
                    // The task from set() can be dropped: the cache changes at once, and the write
                    // waits until this coroutine suspends.
                    if (auto value = prefValueFromJson(it.value()))
                        store->set(QString::fromStdString(it.key().substr(prefix.size())), *value);
                }
            }
        }
        // Awaited so that the store is handed out only after the marker is written; a failed write
        // fails the opening.
        co_await store->setBool(legacyMigrationMarker(), true);
    }
    co_return store;
}

// Replaces the whole cache. Slots, index and the count of removed slots must be reset together,
// because positions in the index refer to the slots.
void PreferenceStore::load(const StoreEntries &entries)
{
    m_slots.clear();
    m_slots.reserve(entries.size());
    m_index.clear();
    m_index.reserve(qsizetype(entries.size()));
    m_removedSlots = 0;
    for (const auto &[key, value] : entries)
        put(key, value);
}

// Lists live entries in slot order, which is the order in which keys were first added; a key
// removed and set again moves to the end.
StoreEntries PreferenceStore::snapshot() const
{
    StoreEntries entries;
    entries.reserve(m_slots.size() - size_t(m_removedSlots));
    for (const Slot &slot : m_slots) {
        if (!slot.removed)
            entries.emplace_back(slot.key, slot.value);
    }
    return entries;
}

QStringList PreferenceStore::keys() const
{
    QStringList keys;
    keys.reserve(qsizetype(m_slots.size()) - m_removedSlots);
    for (const Slot &slot : m_slots) {
        if (!slot.removed)
            keys.push_back(slot.key);
    }
    return keys;
}

// The pointer refers into m_slots and holds only until the next change to the store, as adding may
// reallocate and compacting moves slots.
const PrefValue *PreferenceStore::find(const QString &key) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_slots[size_t(*it)].value;
}

// Returns whether the cache changed, which decides whether a write is needed. The type counts as
// part of the value: replacing the integer 1 with the double 1.0 is a change.
bool PreferenceStore::put(const QString &key, const PrefValue &value)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.cend()) {
        m_index.insert(key, qsizetype(m_slots.size()));
        m_slots.push_back(Slot{key, value});
        return true;
    }
    PrefValue &stored = m_slots[size_t(*it)].value;
    if (stored == value)
        return false;
    stored = value;
    return true;
}

bool PreferenceStore::erase(const QString &key)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return false;
    Slot &slot = m_slots[size_t(*it)];
    m_index.erase(it);
    // The slot is emptied but stays in place, so positions of later slots in the index remain
    // right and a removal need not renumber them.
    slot = Slot{QString(), PrefValue(false), true};
    // Compacting waits until more than 64 slots are removed and they are over half of all. With
    // 100 slots it happens at the 65th removal (130 > 100); with 200 at the 101st (202 > 200).
    if (++m_removedSlots > 64 && m_removedSlots * 2 > qsizetype(m_slots.size()))
        compact();
    return true;
}

void PreferenceStore::compact()
{
    // The order of the live slots is kept. Removed keys have already left the index, so the loop
    // below only overwrites positions and adds no keys.
    std::erase_if(m_slots, [](const Slot &slot) { return slot.removed; });
    m_removedSlots = 0;
    for (size_t i = 0; i < m_slots.size(); ++i)
        m_index[m_slots[i].key] = qsizetype(i);
}

std::optional<PrefValue> PreferenceStore::get(const QString &key) const
{
    if (const PrefValue *value = find(key))
        return *value;
    return std::nullopt;
}

template <typename T>
std::optional<T> PreferenceStore::typed(const QString &key, const char *expected) const
{
    // A missing key gives nullopt, but a value of another type throws. There is no conversion
    // between numbers: getDouble() on a stored integer throws too.
    const PrefValue *value = find(key);
    if (!value)
        return std::nullopt;
    if (const T *typedValue = std::get_if<T>(value))
        return *typedValue;
    throw PreferenceTypeError(key, QString::fromLatin1(expected), prefValueTypeName(*value));
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    return typed<bool>(key, "bool");
}
std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    return typed<qint64>(key, "int");
}
std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    return typed<double>(key, "double");
}
std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    return typed<QString>(key, "String");
}
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    return typed<QStringList>(key, "List<String>");
}

namespace {
void requireFinite(const PrefValue &value)
{
    // JSON has no form for NaN or infinity and the library would write null, which parseStoreBytes
    // refuses, so one such value would make the whole file unreadable.
    if (const double *d = std::get_if<double>(&value); d && !std::isfinite(*d))
        throw ArgumentError(QStringLiteral("a preference cannot hold a non-finite number"));
}
} // namespace

QCoro::Task<void> PreferenceStore::set(const QString &key, const PrefValue &value)
{
    // This is not a coroutine, so a bad value throws at the call itself, before the cache changes.
    // Once set() returns, get() already sees the new value, whether or not the task is awaited.
    requireFinite(value);
    return afterChange(put(key, value));
}

QCoro::Task<void> PreferenceStore::setAll(StoreEntries values)
{
    // The whole batch is checked before the first put(), so one bad value leaves the cache
    // unchanged.
    for (const auto &entry : values)
        requireFinite(entry.second);
    // Each changed key with the value it had before the batch, and the value
    // the batch left it with.
    QHash<QString, std::pair<std::optional<PrefValue>, PrefValue>> changes;
    for (const auto &[key, value] : values) {
        std::optional<PrefValue> before = get(key);
        if (!put(key, value))
            continue;
        // A key repeated in the batch keeps its first `before` and takes the last value: if x was
        // 1 and the batch sets 2, then 3, the record is (1, 3).
        auto it = changes.find(key);
        if (it == changes.end())
            changes.insert(key, {std::move(before), value});
        else
            it->second = value;
    }
    // Worked out before the call below, where `changes` is moved and the order in which arguments
    // are evaluated is not fixed.
    const bool changed = !changes.isEmpty();
    return awaitBatch(shared_from_this(), afterChange(changed), std::move(changes));
}

QCoro::Task<void> PreferenceStore::awaitBatch(std::shared_ptr<PreferenceStore> self, QCoro::Task<void> write,
                                              QHash<QString, std::pair<std::optional<PrefValue>, PrefValue>> changes)
{
    std::exception_ptr error;
    try {
        co_await std::move(write);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return;
    // The file kept none of the batch, so the cache gives it up too; a key
    // changed since the batch keeps its newer value.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const auto &[before, batchValue] = it.value();
        // With the record (1, 3), x goes back to 1 if it still holds 3, but stays 4 if set to 4
        // since, and stays absent if removed since. A key that was new in the batch is erased. A
        // plain set() has no such undoing: its value stays cached after a failed write.
        const PrefValue *now = self->find(it.key());
        if (!now || !(*now == batchValue))
            continue;
        if (before)
            self->put(it.key(), *before);
        else
            self->erase(it.key());
    }
    std::rethrow_exception(error);
}

QCoro::Task<void> PreferenceStore::remove(const QString &key)
{
    return afterChange(erase(key));
}

QCoro::Task<void> PreferenceStore::flush()
{
    // Reports no change, so a write is started only if the last one failed; otherwise this waits
    // for the latest round, or ends at once when there is none.
    return afterChange(false);
}

QCoro::Task<void> PreferenceStore::afterChange(bool changed)
{
    SharedFuture<void> wait = SharedFuture<void>::completed();
    // After a failed write the file is behind the cache, so even a call that changed nothing opens
    // a new round to try again.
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
    return awaitShared(std::move(wait));
}

void PreferenceStore::scheduleFlush()
{
    // The flag stays set for the whole life of the loop, writes included, so at most one loop
    // runs. A round opened during a write is picked up by the loop's next check.
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // The loop holds a shared pointer to the store, so pending changes are still written when the
    // last outside owner lets go.
    flushLoop(shared_from_this());
}

QCoro::Task<void> PreferenceStore::flushLoop(std::shared_ptr<PreferenceStore> self)
{
    // Let the rest of this turn's changes join the first write.
    co_await NextTurn{};
    while (self->m_pendingRound) {
        Promise<void> round = *self->m_pendingRound;
        // Cleared before the snapshot is taken, with no suspension in between: a change made
        // during the write opens a new round instead of waiting on one that lacks it.
        self->m_pendingRound.reset();
        self->m_inFlightRound = round;
        std::exception_ptr error;
        try {
            co_await writeInBackground(self->m_path, self->snapshot(), self->m_writer);
        } catch (...) {
            error = std::current_exception();
        }
        // The state is brought up to date before the round is settled, so a waiter resumed by it
        // that calls flush() already sees how the write ended.
        self->m_inFlightRound.reset();
        self->m_lastWriteFailed = bool(error);
        if (error)
            round.setException(error);
        else
            round.setValue();
    }
    // No suspension lies between the loop's last check and this line, so a round cannot be opened
    // unseen in between.
    self->m_flushScheduled = false;
}

QCoro::Task<void> PreferenceStore::reload()
{
    auto self = shared_from_this();
    try {
        // Writes still waiting are finished first; otherwise reading would drop these changes from
        // the cache.
        co_await self->flush();
    } catch (...) {
        // A failed write leaves the file as it was; the file still wins.
        appLogger(lcPrefs()).debug(QStringLiteral("Pending preference writes failed before a reload"),
                                   errorText(std::current_exception()));
    }
    bool exists = false;
    const QByteArray bytes = readWholeFile(self->m_path, &exists);
    // Parsing throws before load() is entered, so a broken file leaves the cache as it was. A
    // missing file empties it.
    self->load(parseOrThrow(bytes, self->m_path, exists));
    // The cache now equals the file, so there is nothing left to write again from an earlier
    // failure.
    self->m_lastWriteFailed = false;
}

} // namespace zorvan
