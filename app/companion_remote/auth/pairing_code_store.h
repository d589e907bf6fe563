#pragma once

#include "app/companion_remote/auth/pairing_code.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/export.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

class PreferenceServices;
class TokenVault;

// Where this installation keeps its pairing codes, in the vault's protected
// form: the host's own code under "companion_remote_host_code" (made at the
// host's first start, replaced by "New code"), and the codes typed on the
// remote side under "companion_remote_typed_codes" (a JSON list, newest
// first, at most kMaxTypedCodes). Every code read or made is registered with
// LogRedactionManager, so no log line carries it. A stored value that cannot
// be revealed or read counts as absent and is overwritten only by a new
// code. Reads and writes run one after another. UI thread only; the
// preferences and the vault outlive the store.
class APP_EXPORT PairingCodeStore
{
public:
    static constexpr int kMaxTypedCodes = 8;

    PairingCodeStore(PreferenceServices &preferences, TokenVault &vault) : m_preferences(&preferences), m_vault(&vault)
    {}

    static QString hostCodeKey() { return QStringLiteral("companion_remote_host_code"); }
    static QString typedCodesKey() { return QStringLiteral("companion_remote_typed_codes"); }

    // The host's code; the first call without a stored one makes and stores it.
    QCoro::Task<PairingCode> hostCode();
    // Makes, stores and returns a new host code; the old one stops working.
    QCoro::Task<PairingCode> replaceHostCode();

    // The typed codes, newest first.
    QCoro::Task<QList<PairingCode>> typedCodes();
    // Puts `code` first (moving it there when it was already kept) and keeps
    // the newest kMaxTypedCodes; returns the new list.
    QCoro::Task<QList<PairingCode>> addTypedCode(PairingCode code);

private:
    QCoro::Task<PairingCode> loadOrMakeHostCode();
    QCoro::Task<PairingCode> makeHostCode();
    QCoro::Task<QList<PairingCode>> loadTypedCodes();
    QCoro::Task<QList<PairingCode>> storeTypedCode(PairingCode code);

    PreferenceServices *m_preferences;
    TokenVault *m_vault;
    SerialFutureQueue m_queue;
};

// Registers both written forms of the code for redaction.
APP_EXPORT void registerPairingCodeForRedaction(const PairingCode &code);

} // namespace zorvan
