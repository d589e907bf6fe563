/*
 * Encrypts sign-in tokens with AES-GCM under a single vault key, which is itself kept in the
 * preferences wrapped by the machine's data protection. The first protect or reveal that needs the
 * key loads it, and later ones share that load. Loading prefers the stored key, then one set aside
 * earlier that unwraps again, and only then creates a new one. The connection config functions
 * apply protect and reveal to the token members of a JSON config and leave its other members as
 * they are, apart from a "servers" member they add for Plex.
 */
#include "app/services/profiles/credential_vault.h"

#include "app/services/profiles/data_protection.h"
#include "app/services/services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/prefs_recovery.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/crypto.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <functional>

namespace zorvan {

namespace {

// The prefix is the only mark that tells protected text from plain text. If it changed, values
// already stored would be taken for plain tokens.
const QString kProtectedPrefix = QStringLiteral("enc:v1:");
// Wrapping and both ways of unwrapping pass this same value, so it has to stay as it is for stored
// keys to open.
const QByteArray kWrapPurpose = QByteArrayLiteral("credential_vault_key_v1");
// 32 bytes select AES-256, and 12 bytes is the usual nonce length for GCM.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;

std::optional<QByteArray> strictBase64(const QString &text)
{
    // Without the abort flag Qt skips illegal characters and decodes what is left, so damaged text
    // would pass as a shorter value.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without error to empty bytes, so it has to be refused separately.
    if (!decoded || text.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QCoro::Task<void> reloadLogged(std::shared_ptr<PreferenceStore> store, QString failureMessage)
{
    // A failed reload is only logged; the caller carries on with the values the store already has.
    try {
        co_await store->reload();
    } catch (...) {
        appLogger(lcCredentials()).debug(failureMessage, errorText(std::current_exception()));
    }
}

QString tokenMember(const QString &kind)
{
    if (kind == QLatin1String("plex"))
        return QStringLiteral("accountToken");
    if (kind == QLatin1String("jellyfin") || kind == QLatin1String("emby"))
        return QStringLiteral("accessToken");
    // An unknown kind gives an empty name, which callers take to mean that there is no token
    // member to handle.
    return QString();
}

std::optional<QString> storedText(const Json &object, const QString &member)
{
    // A member of another type counts as missing, so no conversion can throw here.
    auto it = object.find(member.toStdString());
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

Json serversOf(const Json &config)
{
    auto it = config.find("servers");
    // A missing member gives a null value, which fails the callers' array test.
    return it == config.end() ? Json() : *it;
}

} // namespace

bool CredentialVault::isProtected(const QString &text)
{
    return text.startsWith(kProtectedPrefix);
}

// Checks only the form and never unwraps, so it can accept a key this machine cannot open. A
// wrapped key must decode to 12 + 32 + 16 = 60 bytes, a plain one to exactly 32.
bool CredentialVault::isWellFormedStoredKey(const QString &value)
{
    if (value.startsWith(wrappedKeyPrefix())) {
        const auto wrapped = strictBase64(value.mid(wrappedKeyPrefix().size()));
        return wrapped && wrapped->size() == kNonceSize + kKeySize + 16;
    }
    const auto plain = strictBase64(value);
    return plain && plain->size() == kKeySize;
}

CredentialVault::CredentialVault(PreferenceServices &preferences, DataProtection &protection)
    : m_preferences(preferences), m_protection(protection)
{}

QString CredentialVault::wrapForStorage(const QByteArray &key)
{
    return wrappedKeyPrefix() + base64(m_protection.protect(key, kWrapPurpose));
}

// What a stored key value holds: the key, or none when it was wrapped by a
// machine key that is gone. Throws FormatException for text that is not a key.
std::optional<QByteArray> CredentialVault::keyFromStored(const QString &stored, bool *former)
{
    if (stored.startsWith(wrappedKeyPrefix())) {
        const auto wrapped = strictBase64(stored.mid(wrappedKeyPrefix().size()));
        if (!wrapped)
            throw FormatException(QStringLiteral("the credential vault key is not Base64"));
        // The present machine key is tried before the former one. The flag is only ever set to
        // true, so the caller must start it at false; it may also be null.
        if (auto key = m_protection.unprotect(*wrapped, kWrapPurpose))
            return key;
        auto key = m_protection.unprotectFormer(*wrapped, kWrapPurpose);
        if (key && former)
            *former = true;
        return key;
    }
    const auto plain = strictBase64(stored);
    if (!plain)
        throw FormatException(QStringLiteral("the credential vault key is not Base64"));
    return plain;
}

QCoro::Task<QByteArray> CredentialVault::loadKey()
{
    // The machine key first, off this thread: a locked keyring's prompt can
    // wait minutes for the user.
    co_await m_protection.ready();
    auto store = co_await m_preferences.sharedCache();
    // The reload picks up a key that another process has stored since the preferences were last
    // read.
    co_await reloadLogged(store, QStringLiteral("CredentialVault: prefs reload before key check failed"));
    const QString name = CredentialVault::keyPreference();
    auto stored = readTolerantString(store, name);
    if (stored && !stored->isEmpty()) {
        bool former = false;
        if (auto key = keyFromStored(*stored, &former)) {
            // The rewrite is not waited for, since the key in hand works either way. If it fails,
            // the old value stays and the next load tries again.
            if (former || !stored->startsWith(CredentialVault::wrappedKeyPrefix())) {
                // A key kept in the clear by an earlier version, or wrapped
                // under the former machine key: wrap it under the present one.
                runDetached(store->setString(name, wrapForStorage(*key)),
                            QStringLiteral("CredentialVault: could not wrap the stored key"));
            }
            co_return std::move(*key);
        }
        // Kept under a dated name before another key takes its place: with the
        // machine key file back, it unwraps again and the sign-ins it protects return.
        const QString stamped = CredentialVault::unreadableKeyPreferencePrefix() + PrefsRecovery::fileStamp();
        // A key kept earlier under the same stamp stays.
        QString aside = stamped;
        // If the stamped name is taken, "-1" is added, then "-2", until a name is free.
        for (int n = 1; store->containsKey(aside); ++n)
            aside = stamped + QLatin1Char('-') + QString::number(n);
        // This write is awaited so that the old value is stored under its new name before anything
        // overwrites the main entry.
        co_await store->setString(aside, *stored);
        // The entry just written is skipped because the same value has only now failed to unwrap.
        if (auto restored = co_await restoreKeptKey(store, aside)) {
            appLogger(lcCredentials())
                    .warning(QStringLiteral("CredentialVault: the stored key cannot be unwrapped on this machine; "
                                            "it is kept as \"%1\"")
                                     .arg(aside));
            co_return std::move(*restored);
        }
        appLogger(lcCredentials())
                .warning(QStringLiteral("CredentialVault: the stored key cannot be unwrapped on this machine; "
                                        "it is kept as \"%1\" and a new key is started")
                                 .arg(aside));
    } else if (auto restored = co_await restoreKeptKey(store, QString())) {
        // With no stored key, for instance after the preferences were reset, a key set aside
        // earlier is still preferred to a new one.
        co_return std::move(*restored);
    }
    const QByteArray generated = secureRandomBytes(kKeySize);
    co_await store->setString(name, wrapForStorage(generated));
    // Two processes may each create a key at the same time. Reading back what was finally stored
    // makes them settle on one, so that each can open what the other protects.
    co_await reloadLogged(store, QStringLiteral("CredentialVault: prefs re-read after key write failed"));
    // A key stored meanwhile by another process wins.
    stored = readTolerantString(store, name);
    if (stored && !stored->isEmpty()) {
        if (auto key = keyFromStored(*stored))
            co_return std::move(*key);
    }
    // Reached when the entry reads back empty or does not unwrap; the new key is then used as it
    // is.
    co_return generated;
}

// A key set aside earlier that this machine unwraps again (its machine key
// file was restored) becomes the vault key once more, newest first; `skip` is
// the one just set aside. None when no kept key unwraps.
QCoro::Task<std::optional<QByteArray>> CredentialVault::restoreKeptKey(std::shared_ptr<PreferenceStore> store,
                                                                       QString skip)
{
    // filter() matches the text anywhere in a name. Names are collected up front, so removing an
    // entry later does not disturb the loop.
    QStringList kept = store->keys().filter(CredentialVault::unreadableKeyPreferencePrefix());
    kept.removeAll(skip);
    // The stamps sort in time order.
    std::sort(kept.begin(), kept.end(), std::greater<>());
    for (const QString &name : kept) {
        const auto stored = readTolerantString(store, name);
        if (!stored || !stored->startsWith(CredentialVault::wrappedKeyPrefix()))
            continue;
        std::optional<QByteArray> key;
        try {
            // The former flag is not asked for here. A value wrapped under the former machine key
            // goes back unchanged, and the next load wraps it anew.
            key = keyFromStored(*stored);
        } catch (const FormatException &) {
            continue;
        }
        if (!key || key->size() != kKeySize)
            continue;
        // The main entry is written before the kept one is removed, so a failure in between leaves
        // the key under two names rather than none.
        co_await store->setString(CredentialVault::keyPreference(), *stored);
        co_await store->remove(name);
        appLogger(lcCredentials())
                .warning(QStringLiteral("CredentialVault: the key kept as \"%1\" unwraps on this machine again; "
                                        "it is the vault key once more")
                                 .arg(name));
        co_return key;
    }
    co_return std::nullopt;
}

QCoro::Task<QByteArray> CredentialVault::obtainKey()
{
    // Concurrent callers must share one load: two loads on an empty store could each generate a
    // key, and text protected with the losing one would not open.
    if (!m_key)
        m_key = share(loadKey());
    const SharedFuture<QByteArray> key = *m_key;
    co_return co_await key;
}

// The object and the flag are references used across a wait, so the caller has to keep both alive
// until this finishes.
QCoro::Task<void> CredentialVault::revealMember(Json &object, QString member, bool &migrated)
{
    const auto token = storedText(object, member);
    if (!token || token->isEmpty())
        co_return;
    const auto revealed = co_await reveal(*token);
    // A token that cannot be decrypted becomes an empty string, so the protected text is never
    // mistaken for a usable token.
    object[member.toStdString()] = revealed.value_or(QString()).toStdString();
    // Set when a token was found in the clear. It is never cleared, so one plain token among
    // several servers is enough; a lost token does not set it.
    if (revealed && !CredentialVault::isProtected(*token))
        migrated = true;
}

QCoro::Task<QString> CredentialVault::protect(QString text)
{
    // Protected text is returned as it is, so applying this twice does not encrypt twice, and
    // empty text stays empty.
    if (text.isEmpty() || isProtected(text))
        co_return text;
    const QByteArray key = co_await obtainKey();
    // GCM must never use a nonce twice under the same key, so each call draws a new one. Equal
    // texts therefore give different results.
    const QByteArray nonce = secureRandomBytes(kNonceSize);
    const GcmSealed sealed = aesGcmEncrypt(key, nonce, text.toUtf8());
    Json parts = Json::object();
    // These three names, for nonce, cipher text and tag, are the ones reveal() looks for.
    parts["n"] = base64(nonce).toStdString();
    parts["c"] = base64(sealed.cipherText).toStdString();
    parts["m"] = base64(sealed.tag).toStdString();
    co_return kProtectedPrefix + QString::fromStdString(parts.dump());
}

QCoro::Task<std::optional<QString>> CredentialVault::reveal(QString text)
{
    // Text without the prefix, empty text included, passes through unchanged, which is how tokens
    // stored in the clear keep working.
    if (!isProtected(text))
        co_return std::optional<QString>(text);
    std::optional<QString> plain;
    std::exception_ptr failure;
    // Loading the key is inside the block as well, so a failure there also ends as none and does
    // not reach the caller as an exception.
    try {
        const QByteArray json = text.mid(kProtectedPrefix.size()).toUtf8();
        const Json parts = parseJson(json);
        if (!parts.is_object())
            throw FormatException(QStringLiteral("the protected value is not a JSON object"));
        auto part = [&](const char *name) {
            const auto member = storedText(parts, QString::fromLatin1(name));
            const auto decoded = member ? strictBase64(*member) : std::nullopt;
            // An empty member is let through as empty bytes, although strictBase64() refuses it; a
            // missing or malformed one throws.
            if (!decoded && !(member && member->isEmpty()))
                throw FormatException(QStringLiteral("the protected value's \"%1\" is missing or not Base64")
                                              .arg(QLatin1String(name)));
            return decoded.value_or(QByteArray());
        };
        const QByteArray cipherText = part("c");
        const QByteArray nonce = part("n");
        const QByteArray tag = part("m");
        const QByteArray key = co_await obtainKey();
        // None means that the tag does not match, as with another key or altered data.
        const auto bytes = aesGcmDecrypt(key, nonce, cipherText, tag);
        if (!bytes)
            throw FormatException(QStringLiteral("the protected value does not authenticate"));
        // fromUtf8() would replace bad bytes without a word and return a token that was never
        // stored, so the bytes are checked first.
        if (!isStrictUtf8(*bytes))
            throw FormatException(QStringLiteral("the protected value is not UTF-8"));
        plain = QString::fromUtf8(*bytes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        appLogger(lcCredentials())
                .warning(QStringLiteral("CredentialVault: failed to decrypt stored credential, treating as lost"),
                         errorText(failure));
        co_return std::nullopt;
    }
    co_return plain;
}

QCoro::Task<Json> CredentialVault::protectConnectionConfig(QString kind, Json config)
{
    Json copy = config;
    const QString member = tokenMember(kind);
    if (!member.isEmpty()) {
        // Already protected tokens come back unchanged, so a config may pass through here
        // repeatedly.
        if (const auto token = storedText(copy, member))
            copy[member.toStdString()] = (co_await protect(*token)).toStdString();
    }
    if (kind == QLatin1String("plex")) {
        Json servers = serversOf(config);
        if (servers.is_array()) {
            for (Json &server : servers) {
                if (!server.is_object())
                    continue;
                if (const auto token = storedText(server, QStringLiteral("accessToken")))
                    server["accessToken"] = (co_await protect(*token)).toStdString();
            }
        }
        // Written even when the config had no servers; a Plex config then gains a null "servers",
        // as it does on revealing.
        copy["servers"] = servers;
    }
    co_return copy;
}

QCoro::Task<RevealedConnectionConfig> CredentialVault::revealConnectionConfig(QString kind, Json config)
{
    RevealedConnectionConfig result;
    result.config = std::move(config);
    const QString member = tokenMember(kind);
    if (!member.isEmpty())
        co_await revealMember(result.config, member, result.migrated);
    if (kind == QLatin1String("plex")) {
        // Revealed in place; a config without servers gets a null "servers".
        Json &servers = result.config["servers"];
        if (servers.is_array()) {
            for (Json &server : servers) {
                // Entries that are not objects stay in place untouched, so the array keeps its
                // length and order.
                if (server.is_object())
                    co_await revealMember(server, QStringLiteral("accessToken"), result.migrated);
            }
        }
    }
    co_return result;
}

} // namespace zorvan
