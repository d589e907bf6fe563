/*
 * Keeps secrets as protected, Base64-encoded values in one JSON file, with a copy of its entries
 * in memory. Every public operation on the secrets goes through load(), which reads the file once
 * and moves values from the former key to the present one. Changes are made on a copy, written by
 * save(), and only then put in the cache, so a failed save leaves the cached entries as they were.
 * Reading reports failure as no value, while changing throws a StateError.
 */
#include "app/iptv/store/secrets/dpapi_secret_store.h"

#include "app/iptv/store/secrets/secret_bytes.h"
#include "app/iptv/store/secrets/secrets_log.h"
#include "app/services/profiles/data_protection.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

namespace zorvan {

namespace {

// Binds the wrapped secrets to this store: a blob made for another use of
// the program's data protection does not open here.
const QByteArray &secretsPurpose()
{
    // These bytes are part of how stored values open, so changing them would make existing secrets
    // unreadable.
    static const QByteArray bytes = QByteArrayLiteral("zorvan-iptv-secrets-v1");
    return bytes;
}

StateError keepFailed()
{
    return StateError(QStringLiteral("Live TV could not keep a secret"));
}

// What the protection answers `ask`; none when it fails, `failure` in the log.
template <typename Ask>
std::optional<QByteArray> protectionAnswer(Ask ask, const QString &failure)
{
    try {
        return ask();
    } catch (const Error &) {
        appLogger(lcIptvSecrets())
                .debug(QStringLiteral("IPTV secrets: ") + failure, errorText(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace

std::optional<QByteArray> DpapiCipher::protect(const QByteArray &plain) const
{
    return protectionAnswer([&] { return m_protection->protect(plain, secretsPurpose()); },
                            QStringLiteral("a secret could not be protected"));
}

std::optional<QByteArray> DpapiCipher::unprotect(const QByteArray &blob) const
{
    return protectionAnswer([&] { return m_protection->unprotect(blob, secretsPurpose()); },
                            QStringLiteral("a secret could not be unprotected"));
}

std::optional<QByteArray> DpapiCipher::unprotectFormer(const QByteArray &blob) const
{
    return protectionAnswer([&] { return m_protection->unprotectFormer(blob, secretsPurpose()); },
                            QStringLiteral("the former key could not be read"));
}

// `order` and `values` must hold the same keys. An existing key keeps its position when its value
// changes; a new one goes to the end.
void DpapiSecretStore::Entries::set(const QString &key, const QString &value)
{
    if (!values.contains(key))
        order.append(key);
    values.insert(key, value);
}

bool DpapiSecretStore::Entries::remove(const QString &key)
{
    if (!values.remove(key))
        return false;
    order.removeOne(key);
    return true;
}

DpapiSecretStore::DpapiSecretStore(QString path, DpapiCipher cipher)
    : m_path(std::move(path)), m_cipher(std::move(cipher))
{}

// The pointer leads into m_entries and is good only until that is replaced, which is why the
// changing methods copy the entries first. The carry-over runs just once, right after a successful
// read.
DpapiSecretStore::Entries *DpapiSecretStore::load()
{
    if (!m_entries) {
        m_entries = readFile();
        if (m_entries)
            carryOverFormerKey(*m_entries);
    }
    return m_entries ? &*m_entries : nullptr;
}

// Tells two cases apart: empty entries mean the store can start afresh, none means the file is
// there but cannot be used now, so nothing may be written over it.
std::optional<DpapiSecretStore::Entries> DpapiSecretStore::readFile()
{
    const QFileInfo info(m_path);
    // exists() follows links and is false for a dangling one. The extra test keeps such a link
    // from passing for a missing file; it then fails isFile() below.
    if (!info.exists() && !info.isSymLink())
        return Entries{};
    if (!info.isFile())
        return std::nullopt;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so without this check a partial read could
    // look like a damaged file and be moved aside.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    const std::optional<Json> json = tryParseJson(bytes);
    if (!json || !json->is_object()) {
        if (!keepAside())
            return std::nullopt;
        return Entries{};
    }
    Entries entries;
    for (const auto &[name, value] : json->items()) {
        // Members that are not strings are skipped, and so are absent from the file after the next
        // save.
        if (value.is_string())
            entries.set(fromStd(name), fromStd(value.get<std::string>()));
    }
    return entries;
}

// Works on a copy that replaces `entries` only after the save succeeds. With three values, two of
// them under the former key, `carried` reaches 2 and the file is written once.
void DpapiSecretStore::carryOverFormerKey(Entries &entries) const
{
    Entries changed = entries;
    int carried = 0;
    for (const QString &key : entries.order) {
        const auto blob = QByteArray::fromBase64Encoding(entries.values.value(key).toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        // A value that is not Base64, or that opens under neither key, stays in the file as it is.
        if (!blob)
            continue;
        if (std::optional<QByteArray> plain = m_cipher.unprotect(*blob)) {
            // The value was opened only to learn that the present key works, so the plain bytes
            // are wiped at once.
            wipe(*plain);
            continue;
        }
        std::optional<QByteArray> plain = m_cipher.unprotectFormer(*blob);
        if (!plain)
            continue;
        // The guard wipes the plain bytes on every way out of this iteration, including the early
        // return below.
        const auto wiped = qScopeGuard([&plain] { wipe(*plain); });
        const std::optional<QByteArray> again = m_cipher.protect(*plain);
        if (!again)
            return; // nothing is rewritten: the next start tries again
        changed.set(key, QString::fromLatin1(again->toBase64()));
        ++carried;
    }
    if (carried == 0)
        return;
    try {
        save(changed);
    } catch (const StateError &) {
        appLogger(lcIptvSecrets())
                .warning(QStringLiteral("IPTV secrets: secrets kept under the former key could not be kept under "
                                        "the present one; they still open"));
        // `entries` still holds the old blobs, which read() can open through its fallback to the
        // former key.
        return;
    }
    entries = std::move(changed);
    appLogger(lcIptvSecrets())
            .info(QStringLiteral("IPTV secrets: %1 secrets moved to the present machine key").arg(carried));
}

bool DpapiSecretStore::keepAside()
{
    const QString aside = m_path + QStringLiteral(".bad-") + QString::number(appClock().nowMs());
    // QFile::rename() does not overwrite: if the target name is taken it fails, and an earlier
    // kept file survives.
    if (!QFile::rename(m_path, aside)) {
        appLogger(lcIptvSecrets())
                .warning(QStringLiteral("IPTV secrets: secrets.json does not decode and could "
                                        "not be moved aside; it stays untouched"));
        return false;
    }
    // Only the file name is remembered, without its folder.
    m_keptAside = QFileInfo(aside).fileName();
    appLogger(lcIptvSecrets())
            .warning(QStringLiteral("IPTV secrets: secrets.json does not decode; kept aside as ") + *m_keptAside);
    return true;
}

// No value can mean an unreadable file, an unknown key, bad Base64 or a blob that neither key
// opens; the caller cannot tell these apart.
std::optional<QString> DpapiSecretStore::read(const QString &key)
{
    const Entries *entries = load();
    if (!entries)
        return std::nullopt;
    const auto found = entries->values.constFind(key);
    if (found == entries->values.constEnd())
        return std::nullopt;
    const auto blob = QByteArray::fromBase64Encoding(found->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!blob)
        return std::nullopt;
    std::optional<QByteArray> plain = m_cipher.unprotect(*blob);
    if (!plain)
        plain = m_cipher.unprotectFormer(*blob); // not carried over yet
    if (!plain)
        return std::nullopt;
    return takeUtf8Text(*plain);
}

QString DpapiSecretStore::protect(const QString &value) const
{
    QByteArray utf8 = value.toUtf8();
    // Runs on the throw below as well, so the plain bytes do not linger after a failure.
    const auto wiped = qScopeGuard([&utf8] { wipe(utf8); });
    const std::optional<QByteArray> blob = m_cipher.protect(utf8);
    if (!blob)
        throw keepFailed();
    return QString::fromLatin1(blob->toBase64());
}

// Without a value the key is removed, and if it was not there the file is not rewritten. protect()
// runs before save(), so a value that cannot be protected leaves the file alone.
void DpapiSecretStore::write(const QString &key, const std::optional<QString> &value)
{
    const Entries *entries = load();
    if (!entries)
        throw keepFailed();
    Entries changed = *entries;
    if (!value) {
        if (!changed.remove(key))
            return;
    } else {
        changed.set(key, protect(*value));
    }
    save(changed);
    m_entries = std::move(changed);
}

QStringList DpapiSecretStore::keys()
{
    const Entries *entries = load();
    return entries ? entries->order : QStringList();
}

void DpapiSecretStore::remove(const QStringList &keys)
{
    const Entries *entries = load();
    if (!entries)
        throw keepFailed();
    Entries changed = *entries;
    bool removed = false;
    // The call stands left of || so that it runs for each key; the other way round, the first
    // successful removal would short-circuit the rest.
    for (const QString &key : keys)
        removed = changed.remove(key) || removed;
    if (!removed)
        return;
    save(changed);
    m_entries = std::move(changed);
}

void DpapiSecretStore::save(const Entries &entries) const
{
    Json object = Json::object();
    // Follows `order` rather than the hash, whose iteration order is arbitrary.
    for (const QString &key : entries.order)
        object[toStd(key)] = toStd(entries.values.value(key));
    const QByteArray text = QByteArray::fromStdString(object.dump());

    // The folder must exist first, because QSaveFile creates its temporary file beside the target.
    if (!ensurePrivateFolder(QFileInfo(m_path).absolutePath()))
        throw keepFailed();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw keepFailed();
    // A new file is made readable by others until told otherwise.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write, on a full disk for instance, drops the temporary file and leaves the previous
    // secrets in place.
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        throw keepFailed();
    }
    if (!file.commit())
        throw keepFailed();
    // Only logged, because the new content is already committed: throwing here would make callers
    // keep old entries that no longer match the file.
    if (!restrictToOwner(m_path))
        appLogger(lcIptvSecrets()).warning(QStringLiteral("IPTV secrets: secrets.json could not be made owner-only"));
}

// A database at /data/iptv.db gives /data/secrets.json.
std::unique_ptr<SecretStore> platformSecretStore(const QString &dbPath, DataProtection &protection)
{
    return std::make_unique<DpapiSecretStore>(QFileInfo(dbPath).path() + QStringLiteral("/secrets.json"),
                                              DpapiCipher(protection));
}

} // namespace zorvan
