#include "runner/key_store.h"

#include "app/utils/app_logger.h"
#include "app/utils/app_paths.h"
#include "app/utils/json.h"
#include "runner/durable_file.h"
#include "runner/runner_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <map>

namespace zorvan::runner {

RegValue RegValue::dword(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return {RegType::dword, bytes};
}

RegValue RegValue::string(const QString &text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    return {RegType::string, bytes};
}

RegValue RegValue::binary(const QByteArray &bytes) { return {RegType::binary, bytes}; }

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
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool KeyStore::hasAnyValue(const QString &key, const QStringList &names) const
{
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
    case RegType::dword: return "REG_DWORD";
    case RegType::string: return "REG_SZ";
    case RegType::binary: return "REG_BINARY";
    }
    return "REG_BINARY";
}

std::optional<RegType> typeFromName(const std::string &s)
{
    if (s == "REG_DWORD")
        return RegType::dword;
    if (s == "REG_SZ")
        return RegType::string;
    if (s == "REG_BINARY")
        return RegType::binary;
    return std::nullopt;
}

} // namespace

struct FileKeyStore::Loaded {
    bool readable = true; // false: the file exists but could not be parsed
    std::map<QString, RegValue> values;
};

FileKeyStore::FileKeyStore(const QString &root) : m_root([root] { return root; }) {}

FileKeyStore::FileKeyStore(std::function<QString()> root) : m_root(std::move(root)) {}

QString FileKeyStore::fileOfKey(const QString &key) const
{
    static const QRegularExpression part(QStringLiteral("^[A-Za-z0-9 _.-]+$"));
    const QStringList parts = key.split(QLatin1Char('\\'));
    for (const QString &p : parts) {
        if (!part.match(p).hasMatch() || p == QLatin1String(".") || p == QLatin1String(".."))
            return {};
    }
    return m_root() + QLatin1Char('/') + parts.join(QLatin1Char('/')) + QStringLiteral("/values.json");
}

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
    bool changed = !loaded.readable;
    for (const QString &n : names)
        changed = loaded.values.erase(n) > 0 || changed;
    return !changed || save(file, loaded);
}

namespace {
KeyStore *g_store = nullptr;
} // namespace

KeyStore &userKeyStore()
{
    if (g_store)
        return *g_store;
    static FileKeyStore store([] { return AppPaths::standard().supportDir() + QStringLiteral("/registry"); });
    return store;
}

void setUserKeyStore(KeyStore *store) { g_store = store; }

} // namespace zorvan::runner
