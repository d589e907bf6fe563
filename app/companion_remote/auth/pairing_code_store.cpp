/*
 * Loads, makes and saves pairing codes, writing only their protected form to the preferences. The
 * public methods put their private counterparts on m_queue, so a read-change-write such as
 * storeTypedCode finishes before the next one starts. The private methods call each other directly
 * because they already run inside a queue slot: waiting there for a public method would mean
 * waiting for a slot behind their own.
 */
#include "app/companion_remote/auth/pairing_code_store.h"

#include "app/companion_remote/models/companion_remote_log.h"
#include "app/connection/token_vault.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

namespace zorvan {

namespace {

// The code a stored (protected) value holds; none when it cannot be
// revealed or is no code.
QCoro::Task<std::optional<PairingCode>> revealPairingCode(TokenVault &vault, QString stored)
{
    const std::optional<QString> plain = co_await vault.reveal(stored);
    if (!plain)
        co_return std::nullopt;
    // Parsing again checks length and alphabet, so a damaged value gives none and never a
    // malformed code.
    co_return PairingCode::parse(*plain);
}

} // namespace

void registerPairingCodeForRedaction(const PairingCode &code)
{
    // The grouped form has hyphens between its groups, so it does not contain the canonical text,
    // and each form needs its own entry.
    LogRedactionManager::registerCustomValue(code.canonical());
    LogRedactionManager::registerCustomValue(code.grouped());
}

QCoro::Task<PairingCode> PairingCodeStore::hostCode()
{
    return m_queue.run([this] { return loadOrMakeHostCode(); });
}

QCoro::Task<PairingCode> PairingCodeStore::replaceHostCode()
{
    return m_queue.run([this] { return makeHostCode(); });
}

QCoro::Task<QList<PairingCode>> PairingCodeStore::typedCodes()
{
    return m_queue.run([this] { return loadTypedCodes(); });
}

QCoro::Task<QList<PairingCode>> PairingCodeStore::addTypedCode(PairingCode code)
{
    // Captured by value, since the parameter may be gone by the time the queue runs the lambda.
    return m_queue.run([this, code] { return storeTypedCode(code); });
}

QCoro::Task<PairingCode> PairingCodeStore::loadOrMakeHostCode()
{
    PreferenceServices &preferences = *m_preferences;
    TokenVault &vault = *m_vault;
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    const std::optional<QString> stored = store->getString(hostCodeKey());
    // A missing or empty value is the normal first start, so it makes a code without the warning
    // below.
    if (stored && !stored->isEmpty()) {
        const QString storedText = *stored;
        const std::optional<PairingCode> code = co_await revealPairingCode(vault, storedText);
        if (code) {
            registerPairingCodeForRedaction(*code);
            co_return PairingCode(*code);
        }
        appLogger(lcCompanionRemote())
                .warning(QStringLiteral("CompanionRemote: Stored pairing code unreadable, making a new one"));
    }
    co_return co_await makeHostCode();
}

QCoro::Task<PairingCode> PairingCodeStore::makeHostCode()
{
    PreferenceServices &preferences = *m_preferences;
    TokenVault &vault = *m_vault;
    const PairingCode code = PairingCode::generate();
    // Registered before the first co_await, so the code is already known for redaction while the
    // vault and the store work on it.
    registerPairingCodeForRedaction(code);
    const QString canonical = code.canonical();
    const QString protectedText = co_await vault.protect(canonical);
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    const QString key = hostCodeKey();
    // Awaited before the code is returned: if protecting or writing throws, the caller gets the
    // exception and not a code that would be lost at the next start.
    co_await store->setString(key, protectedText);
    co_return code;
}

QCoro::Task<QList<PairingCode>> PairingCodeStore::loadTypedCodes()
{
    PreferenceServices &preferences = *m_preferences;
    TokenVault &vault = *m_vault;
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    const QStringList stored = store->getStringList(typedCodesKey()).value_or(QStringList());
    QList<PairingCode> codes;
    for (const QString &text : stored) {
        const QString storedText = text;
        const std::optional<PairingCode> code = co_await revealPairingCode(vault, storedText);
        // Of two equal codes the first, newer one stays.
        if (!code || codes.contains(*code))
            continue;
        registerPairingCodeForRedaction(*code);
        codes.append(*code);
        // The limit counts accepted codes, so unreadable or repeated entries take up no place.
        if (codes.size() == kMaxTypedCodes)
            break;
    }
    co_return codes;
}

QCoro::Task<QList<PairingCode>> PairingCodeStore::storeTypedCode(PairingCode code)
{
    PreferenceServices &preferences = *m_preferences;
    TokenVault &vault = *m_vault;
    registerPairingCodeForRedaction(code);
    QList<PairingCode> codes = co_await loadTypedCodes();
    // Removing before prepending moves a known code to the front: [A, B, C] with C added becomes
    // [C, A, B]. A new code added to eight makes nine, and the loop drops the oldest.
    codes.removeAll(code);
    codes.prepend(code);
    while (codes.size() > kMaxTypedCodes)
        codes.removeLast();
    // The whole list is protected anew and replaces the stored one, so entries that loadTypedCodes
    // skipped vanish from the store here.
    QStringList protectedTexts;
    for (const PairingCode &kept : codes) {
        const QString canonical = kept.canonical();
        const QString protectedText = co_await vault.protect(canonical);
        protectedTexts.append(protectedText);
    }
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    const QString key = typedCodesKey();
    co_await store->setStringList(key, protectedTexts);
    co_return codes;
}

} // namespace zorvan
