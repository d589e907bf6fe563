/*
 * Keeps small typed values under registry-style keys, in one of two forms: a JSON file per key, or
 * a single INI file that takes over the JSON values at first use. Both turn a key path into a
 * slash-separated one through groupOfKey, which also refuses malformed keys, and both hold their
 * own mutex over a whole read-change-write. The INI store writes no kind beside a value, so it
 * derives the kind on reading and overrides the typed readers to suit. userKeyStore hands out the
 * store in force, one per support folder unless another was set.
 */
#include "runner/key_store.h"

#include "app/utils/app_paths.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"
#include "runner/durable_file.h"
#include "runner/runner_log.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QtEndian>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan::runner {

RegValue RegValue::dword(quint32 value)
{
    QByteArray bytes(4, '\0');
    // The byte order is fixed whatever the host uses: 258 (0x0102) becomes 02 01 00 00.
    qToLittleEndian(value, bytes.data());
    return {RegType::dword, bytes};
}

RegValue RegValue::string(const QString &text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    // Each UTF-16 unit goes low byte first, then a two-byte NUL: "Hi" becomes 48 00 69 00 00 00,
    // the 6 bytes reserved above.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    return {RegType::string, bytes};
}

RegValue RegValue::binary(const QByteArray &bytes)
{
    return {RegType::binary, bytes};
}

std::optional<quint32> KeyStore::readDword(const QString &key, const QString &name) const
{
    const auto v = value(key, name);
    if (!v || v->type != RegType::dword || v->data.size() != 4)
        return std::nullopt;
    return qFromLittleEndian<quint32>(v->data.constData());
}

std::optional<QString> KeyStore::readString(const QString &key, const QString &name) const
{
    const auto v = value(key, name);
    if (!v || v->type != RegType::string || v->data.isEmpty() || v->data.size() % 2 != 0)
        return std::nullopt;
    QString text;
    for (qsizetype i = 0; i < v->data.size(); i += 2)
        text.append(QChar(qFromLittleEndian<quint16>(v->data.constData() + i)));
    // The terminator is cut, along with further NULs at the end; a NUL inside the text stays. A
    // value of nothing but NULs ends up empty and reads as missing.
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool KeyStore::hasAnyValue(const QString &key, const QStringList &names) const
{
    // One value() call per name, each with its own locking in the stores below, so this is no
    // snapshot of the key. FileKeyStore overrides it to look at a single load.
    for (const QString &name : names) {
        if (value(key, name))
            return true;
    }
    return false;
}

bool KeyStore::writeDword(const QString &key, const QString &name, quint32 v)
{
    return setValue(key, name, RegValue::dword(v));
}

bool KeyStore::writeString(const QString &key, const QString &name, const QString &text)
{
    return setValue(key, name, RegValue::string(text));
}

namespace {

const char *typeName(RegType t)
{
    switch (t) {
    case RegType::dword:
        return "REG_DWORD";
    case RegType::string:
        return "REG_SZ";
    case RegType::binary:
        return "REG_BINARY";
    }
    return "REG_BINARY";
}

std::optional<RegType> typeFromName(const std::string &s)
{
    // Must mirror typeName, or values written by save would be skipped by load.
    if (s == "REG_DWORD")
        return RegType::dword;
    if (s == "REG_SZ")
        return RegType::string;
    if (s == "REG_BINARY")
        return RegType::binary;
    return std::nullopt;
}

} // namespace

namespace {

const QRegularExpression &keyPathPart()
{
    static const QRegularExpression part(QStringLiteral("^[A-Za-z0-9 _.-]+$"));
    return part;
}

// The QSettings group of a key path; empty for an invalid path.
QString groupOfKey(const QString &key)
{
    const QStringList parts = key.split(QLatin1Char('\\'));
    for (const QString &p : parts) {
        // The pattern refuses empty parts, as in a doubled backslash, but lets dots through. "."
        // and ".." are refused here because the parts become folder names, and ".." would lead out
        // of the root.
        if (!keyPathPart().match(p).hasMatch() || p == QLatin1String(".") || p == QLatin1String(".."))
            return {};
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace

struct FileKeyStore::Loaded
{
    bool readable = true; // false: the file exists but could not be parsed
    std::map<QString, RegValue> values;
};

// A fixed root is wrapped in a function too, so the other methods need not know which constructor
// was used.
FileKeyStore::FileKeyStore(const QString &root) : m_root([root] { return root; }) {}

FileKeyStore::FileKeyStore(std::function<QString()> root) : m_root(std::move(root)) {}

QString FileKeyStore::fileOfKey(const QString &key) const
{
    const QString group = groupOfKey(key);
    if (group.isEmpty())
        return {};
    // With root "/r", the key "Software\Zorvan" lives in "/r/Software/Zorvan/values.json". Subkeys
    // are subfolders beside that file.
    return m_root() + QLatin1Char('/') + group + QStringLiteral("/values.json");
}

// Takes no lock itself: callers hold m_lock, so that a load and the save after it form one step. A
// missing file is an empty key and counts as readable, which keeps save from setting anything
// aside.
FileKeyStore::Loaded FileKeyStore::load(const QString &file) const
{
    Loaded out;
    QFile f(file);
    if (!f.exists())
        return out;
    if (!f.open(QIODevice::ReadOnly)) {
        out.readable = false;
        return out;
    }
    // A parse failure becomes a null document, so it takes the same branch as valid JSON that is
    // not an object.
    const Json doc = tryParseJson(f.readAll()).value_or(Json());
    if (!doc.is_object()) {
        out.readable = false;
        appLogger(lcRunner()).warning(QStringLiteral("Key store file is unreadable: %1").arg(file));
        return out;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const Json &v = it.value();
        if (!v.is_object() || !v.contains("type") || !v.contains("data") || !v["type"].is_string()
            || !v["data"].is_string())
            continue;
        const auto type = typeFromName(v["type"].get<std::string>());
        if (!type)
            continue;
        const QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(v["data"].get<std::string>()));
        out.values[fromStd(it.key())] = RegValue{*type, data};
    }
    return out;
}

bool FileKeyStore::save(const QString &file, const Loaded &loaded)
{
    if (!loaded.readable) {
        // Keep the unreadable file for inspection rather than losing it silently.
        QFile::remove(file + QStringLiteral(".corrupt"));
        // QFile::rename does not overwrite, hence the removal first. One ".corrupt" copy is kept,
        // the latest.
        QFile::rename(file, file + QStringLiteral(".corrupt"));
    }
    Json doc = Json::object();
    for (const auto &[name, v] : loaded.values)
        doc[toStd(name)] = Json{{"type", typeName(v.type)}, {"data", v.data.toBase64().toStdString()}};
    return writeFileDurably(file, QByteArray::fromStdString(doc.dump(1)));
}

std::optional<RegValue> FileKeyStore::value(const QString &key, const QString &name) const
{
    const QString file = fileOfKey(key);
    if (file.isEmpty())
        return std::nullopt;
    QMutexLocker lock(&m_lock);
    Loaded loaded = load(file);
    const auto it = loaded.values.find(name);
    if (it == loaded.values.end())
        return std::nullopt;
    return it->second;
}

bool FileKeyStore::hasAnyValue(const QString &key, const QStringList &names) const
{
    const QString file = fileOfKey(key);
    if (file.isEmpty())
        return false;
    QMutexLocker lock(&m_lock);
    const Loaded loaded = load(file);
    for (const QString &name : names) {
        if (loaded.values.count(name))
            return true;
    }
    return false;
}

bool FileKeyStore::setValue(const QString &key, const QString &name, const RegValue &v)
{
    const QString file = fileOfKey(key);
    if (file.isEmpty() || name.isEmpty())
        return false;
    QMutexLocker lock(&m_lock);
    Loaded loaded = load(file);
    // For an unreadable file the map starts empty, so the new file holds this value alone.
    loaded.values[name] = v;
    return save(file, loaded);
}

bool FileKeyStore::deleteValues(const QString &key, const QStringList &names)
{
    const QString file = fileOfKey(key);
    if (file.isEmpty())
        return false;
    QMutexLocker lock(&m_lock);
    if (!QFile::exists(file))
        return true;
    Loaded loaded = load(file);
    // An unreadable file counts as changed, so deleting from it replaces it with a readable one
    // even if no name matches.
    bool changed = !loaded.readable;
    for (const QString &n : names)
        changed = loaded.values.erase(n) > 0 || changed;
    return !changed || save(file, loaded);
}

std::vector<FileKeyStore::Entry> FileKeyStore::allValues() const
{
    std::vector<Entry> out;
    const QString root = m_root();
    QStringList files;
    QDirIterator it(root, {QStringLiteral("values.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    QMutexLocker lock(&m_lock);
    for (const QString &file : files) {
        const QString key = QDir(root).relativeFilePath(QFileInfo(file).absolutePath()).replace(u'/', u'\\');
        // The round trip through fileOfKey drops files that belong to no valid key: those in
        // folders with refused names, and one lying directly in the root.
        if (fileOfKey(key) != file)
            continue;
        // The loop's range is a member of the temporary that load returns, which keeps the whole
        // temporary alive until the loop ends.
        for (auto &[name, value] : load(file).values)
            out.push_back({key, name, value});
    }
    return out;
}

namespace {

bool validValueName(const QString &name)
{
    // QSettings treats a slash as a group separator, so a name holding one would land in another
    // key's group.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// The canonical decimal form of a 32-bit number, as dwords are written.
std::optional<quint32> dwordOfText(const QString &text)
{
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    // Writing the number back must give the same text: "42" is accepted, while "007" (back as
    // "7"), "+5" and "4294967296" (over 32 bits) are not and remain strings.
    if (!ok || n > 0xFFFFFFFFull || QString::number(n) != text)
        return std::nullopt;
    return quint32(n);
}

// What a value is written as: its number, its text, or its bytes.
QVariant settingsForm(const RegValue &v)
{
    // A dword whose size is not 4 falls through to the bytes at the end and is later read as
    // binary.
    if (v.type == RegType::dword && v.data.size() == 4)
        return QString::number(qFromLittleEndian<quint32>(v.data.constData()));
    if (v.type == RegType::string && v.data.size() % 2 == 0) {
        QString text;
        for (qsizetype i = 0; i < v.data.size(); i += 2)
            text.append(QChar(qFromLittleEndian<quint16>(v.data.constData() + i)));
        while (text.endsWith(QChar(u'\0')))
            text.chop(1);
        // A NUL left after trimming lies inside the text; such a string is stored as bytes.
        if (!text.contains(QChar(u'\0')))
            return text;
    }
    return v.data; // a value the registry's rules would refuse keeps its bytes
}

// QSettings reports a format error only to the object that parsed the file;
// later objects on the same unchanged file share that parse (Qt keeps it for
// the process) and report none. So a file seen unreadable is remembered, with
// the size and time it had then, until it changes or goes.
struct UnreadableMark
{
    qint64 size = 0;
    QDateTime modified;
};
// Shared by all SettingsKeyStore objects, whose own m_lock guards just one of them. It is taken
// while m_lock is held, so code under it must not call back into a store.
QMutex g_unreadableLock;
QHash<QString, UnreadableMark> g_unreadable;

bool settingsFileUnreadable(const QSettings &settings, const QString &file)
{
    const QFileInfo info(file);
    const QString path = info.absoluteFilePath();
    QMutexLocker lock(&g_unreadableLock);
    // Call this right after constructing a QSettings, including for plain reads: the object that
    // did the parsing is the one that can report the error, and a read that ignored it would leave
    // the next write unaware.
    if (settings.status() == QSettings::FormatError) {
        g_unreadable.insert(path, UnreadableMark{info.size(), info.lastModified()});
        return true;
    }
    const auto it = g_unreadable.constFind(path);
    if (it == g_unreadable.constEnd())
        return false;
    // Same size and time means the same broken content. Otherwise the file was replaced, changed
    // or removed, and the mark is dropped.
    if (info.exists() && it->size == info.size() && it->modified == info.lastModified())
        return true;
    g_unreadable.erase(it);
    return false;
}

void syncFolderOf(const QString &file)
{
    // Flushing the folder makes the file's directory entry durable, not only its content. If the
    // folder cannot be opened, the flush is skipped.
    const int dfd =
            ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

// Touches no file; reading, import and folder creation wait for the first operation.
SettingsKeyStore::SettingsKeyStore(QString file, QString importFrom)
    : m_file(std::move(file)), m_importFrom(std::move(importFrom))
{}

QString SettingsKeyStore::defaultFile(const QString &supportDir)
{
    return supportDir + QStringLiteral("/zorvan.conf");
}

QString SettingsKeyStore::legacyFolder(const QString &supportDir)
{
    return supportDir + QStringLiteral("/registry");
}

// Runs under the caller's m_lock. It is const because reads trigger it too, hence the mutable flag
// and the const_cast. After the folder has been renamed, a later process finds nothing to import.
void SettingsKeyStore::importOnce() const
{
    if (m_imported)
        return;
    m_imported = true;
    if (m_importFrom.isEmpty() || !QFileInfo(m_importFrom).isDir())
        return;
    const std::vector<FileKeyStore::Entry> entries = FileKeyStore(m_importFrom).allValues();
    auto *self = const_cast<SettingsKeyStore *>(this);
    const bool written = self->write([&](QSettings &settings) {
        for (const auto &e : entries) {
            // The group is never empty here, as allValues returns only keys that fileOfKey
            // accepts. Names still need a check, since FileKeyStore refuses just empty ones.
            const QString path = groupOfKey(e.key) + QLatin1Char('/') + e.name;
            // A value the file already holds was written later: it stays.
            if (validValueName(e.name) && !settings.contains(path))
                settings.setValue(path, settingsForm(e.value));
        }
    });
    if (!written) {
        appLogger(lcRunner())
                .warning(QStringLiteral("Key store: could not take over the values of %1; they stay there")
                                 .arg(m_importFrom));
        // Clearing the flag makes the next operation try the import again.
        m_imported = false;
        return;
    }
    const QString aside = m_importFrom + QStringLiteral(".imported");
    if (!QDir().rename(m_importFrom, aside))
        appLogger(lcRunner()).warning(QStringLiteral("Key store: could not rename %1 to %2").arg(m_importFrom, aside));
    appLogger(lcRunner())
            .info(QStringLiteral("Key store: %1 values of %2 moved to %3")
                          .arg(entries.size())
                          .arg(m_importFrom, m_file));
}

std::optional<QVariant> SettingsKeyStore::stored(const QString &key, const QString &name) const
{
    const QString group = groupOfKey(key);
    if (group.isEmpty() || !validValueName(name))
        return std::nullopt;
    QMutexLocker lock(&m_lock);
    importOnce();
    // Opened anew at each read, so no QSettings object outlives the lock.
    const QSettings settings(m_file, QSettings::IniFormat);
    settingsFileUnreadable(settings, m_file); // remembered for the next write
    const QVariant v = settings.value(group + QLatin1Char('/') + name);
    if (!v.isValid())
        return std::nullopt;
    return v;
}

std::optional<RegValue> SettingsKeyStore::value(const QString &key, const QString &name) const
{
    const auto v = stored(key, name);
    if (!v)
        return std::nullopt;
    // Bytes keep their QByteArray type through the INI file, which tells binary values from text.
    if (v->typeId() == QMetaType::QByteArray)
        return RegValue::binary(v->toByteArray());
    const QString text = v->toString();
    // A string "42" therefore comes back from here as the dword 2A 00 00 00.
    if (const auto n = dwordOfText(text))
        return RegValue::dword(*n);
    return RegValue::string(text);
}

// Works on the stored text rather than on value(), as the base version does, so a numeric string
// is accepted as well.
std::optional<quint32> SettingsKeyStore::readDword(const QString &key, const QString &name) const
{
    const auto v = stored(key, name);
    if (!v || v->typeId() == QMetaType::QByteArray)
        return std::nullopt;
    return dwordOfText(v->toString());
}

// The base version would refuse "42", because value() calls it a dword. A stored dword 60 reads
// here as "60".
std::optional<QString> SettingsKeyStore::readString(const QString &key, const QString &name) const
{
    const auto v = stored(key, name);
    if (!v || v->typeId() == QMetaType::QByteArray || v->toString().isEmpty())
        return std::nullopt;
    return v->toString();
}

// The caller must hold m_lock, which is not recursive, so nothing here may take it. False means
// that the change did not reach the file.
bool SettingsKeyStore::write(const std::function<void(QSettings &)> &change)
{
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath()))
        return false;
    {
        // The probe has a block of its own so that it is gone before the next QSettings opens the
        // path, by then cleared of the broken file.
        const QSettings probe(m_file, QSettings::IniFormat);
        if (settingsFileUnreadable(probe, m_file)) {
            // Keep the unreadable file for inspection rather than losing it silently.
            appLogger(lcRunner()).warning(QStringLiteral("Key store file is unreadable: %1").arg(m_file));
            QFile::remove(m_file + QStringLiteral(".corrupt"));
            QFile::rename(m_file, m_file + QStringLiteral(".corrupt"));
        }
    }
    QSettings settings(m_file, QSettings::IniFormat);
    change(settings);
    // Forces the write now. Left to the destructor, a failure could no longer be seen in status().
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        appLogger(lcRunner()).warning(QStringLiteral("Could not write %1").arg(m_file));
        return false;
    }
    ::chmod(QFile::encodeName(m_file).constData(), 0600);
    syncFolderOf(m_file);
    return true;
}

bool SettingsKeyStore::setValue(const QString &key, const QString &name, const RegValue &v)
{
    const QString group = groupOfKey(key);
    if (group.isEmpty() || !validValueName(name))
        return false;
    QMutexLocker lock(&m_lock);
    importOnce();
    return write([&](QSettings &settings) { settings.setValue(group + QLatin1Char('/') + name, settingsForm(v)); });
}

bool SettingsKeyStore::deleteValues(const QString &key, const QStringList &names)
{
    const QString group = groupOfKey(key);
    if (group.isEmpty())
        return false;
    QMutexLocker lock(&m_lock);
    // Import comes before the lookup: a value still only in the old folder would otherwise count
    // as missing, then reappear with a later import.
    importOnce();
    bool any = false;
    {
        // A look without writing first, so that deleting absent values leaves the file alone.
        // Unlike in FileKeyStore, an unreadable file is by itself no reason to write.
        const QSettings settings(m_file, QSettings::IniFormat);
        settingsFileUnreadable(settings, m_file);
        for (const QString &n : names)
            any = (validValueName(n) && settings.contains(group + QLatin1Char('/') + n)) || any;
    }
    if (!any)
        return true;
    return write([&](QSettings &settings) {
        for (const QString &n : names)
            if (validValueName(n))
                settings.remove(group + QLatin1Char('/') + n);
    });
}

namespace {
// Null means the default store. The pointer is never deleted here.
KeyStore *g_store = nullptr;
} // namespace

KeyStore &userKeyStore()
{
    if (g_store)
        return *g_store;
    // One store per support folder, which follows the platform's folders
    // (tests move them); a store once handed out stays valid.
    static QMutex lock;
    // Entries are never removed, and each store sits behind its own pointer, so references stay
    // valid as the map grows.
    static std::map<QString, std::unique_ptr<SettingsKeyStore>> stores;
    const QString support = AppPaths::standard().supportDir();
    QMutexLocker locker(&lock);
    auto &store = stores[support];
    if (!store)
        store = std::make_unique<SettingsKeyStore>(SettingsKeyStore::defaultFile(support),
                                                   SettingsKeyStore::legacyFolder(support));
    return *store;
}

void setUserKeyStore(KeyStore *store)
{
    // Ownership stays with the caller, who must keep the store alive while it is set. References
    // handed out earlier still point to the previous store.
    g_store = store;
}

} // namespace zorvan::runner
