/*
 * Recovers the credentials from a preference file that no longer parses as JSON. Damage is judged
 * by running the store's own parser over the file's bytes; the exception built from it carries the
 * error type, offset and byte shape. Salvage then ignores the JSON structure and scans the text
 * for "key": "value" literal pairs, keeping the vault key and the sessions that validate. The
 * expected order is quarantine(), which reads, salvages and moves the file aside, then seedStore()
 * with the salvaged result, because seeding renames a new file over the store path. Salvaging also
 * registers the secrets it finds with the log redactor, a side effect previewSalvage() shares.
 */
#include "app/services/settings/prefs_recovery.h"

#include "app/seerr/core/seerr_session.h"
#include "app/services/profiles/credential_vault.h"
#include "app/services/services_log.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/trackers/core/tracker_session.h"
#include "app/utils/app_paths.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace zorvan {

PrefsStoreShape PrefsStoreShape::of(const QByteArray &bytes)
{
    PrefsStoreShape shape;
    shape.length = bytes.size();
    shape.validUtf8 = isStrictUtf8(bytes);
    // all_of() is true for an empty range, so the isEmpty() test keeps a zero-length file from
    // being reported as zero-filled.
    shape.everyByteZero = !bytes.isEmpty() && std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c == 0; });
    return shape;
}

QString PrefsStoreShape::toString() const
{
    QString text = QStringLiteral("%1 bytes, %2 UTF-8").arg(length).arg(validUtf8 ? u"valid" : u"invalid");
    if (everyByteZero)
        text += QStringLiteral(", every byte zero");
    return text;
}

namespace {
// Builds the text from the error type, offset and shape, so no key or value of the store gets into
// it. A failure at offset 17 of a 40-byte file ends in "(FormatException at offset 17; 40 bytes,
// valid UTF-8; reopenSafe: true)"; without an offset the "at offset" part drops out.
QString describeDamage(const QString &errorType, std::optional<qint64> offset, bool reopenSafe,
                       const PrefsStoreShape &shape)
{
    QString text =
            QStringLiteral("CorruptPreferenceStoreException: the preference store could not be parsed (") + errorType;
    if (offset)
        text += QStringLiteral(" at offset %1").arg(*offset);
    text += QStringLiteral("; ") + shape.toString() + QStringLiteral("; reopenSafe: ")
            + (reopenSafe ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
    return text;
}
} // namespace

// The base class is initialised before the members, so describeDamage() reads errorType before it
// is moved into m_errorType.
CorruptPreferenceStoreException::CorruptPreferenceStoreException(QString errorType, std::optional<qint64> offset,
                                                                 bool reopenSafe, PrefsStoreShape shape)
    : Error(describeDamage(errorType, offset, reopenSafe, shape)),
      m_errorType(std::move(errorType)),
      m_offset(offset),
      m_reopenSafe(reopenSafe),
      m_shape(shape)
{}

// A linear search is enough: salvage() keeps one entry per key, so the first match is the only
// one. Keys are compared without the legacy prefix, which salvage() has already stripped.
std::optional<QString> SalvagedPrefsCredentials::session(const QString &key) const
{
    for (const auto &[k, v] : sessions) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

PrefsRecovery::PrefsRecovery(const AppPaths &paths)
    : m_storeFile(paths.supportDir() + QStringLiteral("/preferences.json")),
      m_legacyStoreFile(paths.supportDir() + QStringLiteral("/legacy_preferences.json"))
{}

// None means that the bytes parse, which includes an empty file. The parser's message is not
// passed on; only its error type and offset are.
std::optional<CorruptPreferenceStoreException> PrefsRecovery::describeStoreDamage(const QByteArray &bytes,
                                                                                  bool reopenSafe)
{
    auto parsed = parseStoreBytes(bytes);
    auto *failure = std::get_if<StoreParseFailure>(&parsed);
    if (!failure)
        return std::nullopt;
    return CorruptPreferenceStoreException(failure->errorType, failure->offset, reopenSafe, PrefsStoreShape::of(bytes));
}

// None covers more than a healthy store: a file that is missing, cannot be opened or fails while
// being read gives none too. Only bytes that were read in full and then failed to parse count as
// damage.
std::optional<CorruptPreferenceStoreException> PrefsRecovery::describeCurrentStoreDamage(bool reopenSafe) const
{
    QFile file(storeFile());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return describeStoreDamage(bytes, reopenSafe);
}

// Throws only for content that does not parse. A missing or unreadable file passes here, as
// describeCurrentStoreDamage() gives none for it.
void PrefsRecovery::assertStoreReadable() const
{
    if (auto damage = describeCurrentStoreDamage(true))
        throw *damage;
}

namespace {

const QString kVaultKey = CredentialVault::keyPreference();

// A JSON string literal's content (without the quotes) unescaped; none when
// it is not a valid literal.
std::optional<QString> unescapeJsonString(const QString &content)
{
    // Putting the quotes back lets the JSON parser do the unescaping: the content a\"b comes out
    // as a"b. A broken escape makes the parse fail, and the caller gets none.
    const std::optional<Json> decoded = tryParseJson('"' + content.toUtf8() + '"');
    if (!decoded || !decoded->is_string())
        return std::nullopt;
    return QString::fromStdString(decoded->get<std::string>());
}

// Whether a session value decodes as the session its key holds; registers
// its secrets with the log redactor when it does.
bool validateAndRegisterSession(const QString &key, const QString &value)
{
    try {
        // Seerr keys are tested first because they have their own decoder; the other keys must
        // reduce to a base name that ends in "_session".
        if (isSeerrSessionPrefKey(key)) {
            const SeerrSession session = SeerrSession::decode(value);
            LogRedactionManager::registerToken(session.cookie);
            LogRedactionManager::registerCustomValue(session.secret);
            LogRedactionManager::registerServerUrl(session.baseUrl);
            return true;
        }
        const auto base = profileScopedCredentialBaseKey(key);
        if (!base || !base->endsWith(QLatin1String("_session")))
            return false;
        // What precedes the suffix names the tracker: the base abc_session is looked up as abc. An
        // unknown name is refused, since decode() needs the service.
        const auto service = trackerServiceFromName(base->chopped(int(qstrlen("_session"))));
        if (!service)
            return false;
        const TrackerSession session = TrackerSession::decode(value, *service);
        LogRedactionManager::registerToken(session.accessToken);
        if (session.refreshToken)
            LogRedactionManager::registerToken(*session.refreshToken);
        return true;
    } catch (const std::exception &) {
        // A decoder's exception ends here as a plain refusal, so one bad session does not stop the
        // salvage of the rest. The log line names the key and not the value.
        appLogger(lcPrefs()).debug(QStringLiteral("Salvaged value of %1 is not a session").arg(key),
                                   errorText(std::current_exception()));
        return false;
    }
}

// The pairs of string literals joined by a colon ("key": "value", blanks
// allowed around the colon), found left to right without overlapping, the way
// a search for that pattern from every position would find them. A literal runs
// from a double quote to the next double quote that no backslash escapes. Where
// a pair fails, the next try starts at the next quote; the end a literal reaches
// from any position and the first non-blank after any position are tables built
// once from the right, so the scan stays linear whatever the values hold.
class LiteralPairScanner
{
public:
    // Positions are kept in 32 bits: texts past 2 GiB are read up to there.
    explicit LiteralPairScanner(const QString &text)
        : m_text(text),
          m_size(std::min<qsizetype>(text.size(), std::numeric_limits<qint32>::max() - 2)),
          m_close(std::size_t(m_size) + 2, kNone),
          m_nonBlank(std::size_t(m_size) + 1)
    {
        // Filled from the right because each entry copies one further on. In "a\"b" (quotes at 0,
        // 3 and 5, backslash at 2), m_close[2] takes m_close[4], which is 5, so the literal opened
        // at 0 ends at 5 and not at the escaped quote. A backslash as the last character reads
        // index n + 1, hence the two spare entries.
        const qint32 n = qint32(m_size);
        // The value n stands for "only blanks up to the end". It also makes the lookup after a
        // closing quote in the last position valid; next() tests for it with at >= n.
        m_nonBlank[std::size_t(n)] = n;
        for (qint32 i = n - 1; i >= 0; --i) {
            const QChar c = text.at(i);
            const auto at = std::size_t(i);
            if (c == QLatin1Char('"'))
                m_close[at] = i;
            else if (c == QLatin1Char('\\'))
                m_close[at] = m_close[at + 2]; // the escaped character is passed over
            else
                m_close[at] = m_close[at + 1];
            m_nonBlank[at] = c.isSpace() ? m_nonBlank[at + 1] : i;
        }
    }

    // The next pair: the contents of both literals, escapes as they stand.
    std::optional<std::pair<QStringView, QStringView>> next()
    {
        const qsizetype n = m_size;
        // indexOf() searches the whole text, while the tables cover only the first n positions, so
        // a quote found beyond them has to end the loop.
        for (qsizetype open = m_text.indexOf(QLatin1Char('"'), m_pos); open >= 0 && open < n;
             open = m_text.indexOf(QLatin1Char('"'), open + 1)) {
            const qsizetype keyEnd = m_close[std::size_t(open) + 1];
            // Giving up is right here: a later quote can only be one this scan skipped as escaped,
            // and a scan starting after it follows the same path to the end.
            if (keyEnd == kNone)
                return std::nullopt; // no literal closes from here on
            // Traced on "k" : "v": open is 0 and keyEnd 2, the colon is found at 4, the value's
            // quote at 6 and its end at 8, so the next search starts at 9.
            qsizetype at = m_nonBlank[std::size_t(keyEnd) + 1];
            if (at >= n || m_text.at(at) != QLatin1Char(':'))
                continue;
            at = m_nonBlank[std::size_t(at) + 1];
            // A nested value fails here, and the search goes on inside it. In {"a":{"k":"v"}} the
            // try at "a" meets a brace, the try from that key's closing quote finds no colon, and
            // the third yields k and v.
            if (at >= n || m_text.at(at) != QLatin1Char('"'))
                continue;
            const qsizetype valueEnd = m_close[std::size_t(at) + 1];
            // A value cut off by the end of the text gives no pair, so salvage() does not see it
            // or count it as lost.
            if (valueEnd == kNone)
                continue;
            m_pos = valueEnd + 1;
            const QStringView view(m_text);
            return std::pair(view.sliced(open + 1, keyEnd - open - 1), view.sliced(at + 1, valueEnd - at - 1));
        }
        return std::nullopt;
    }

private:
    static constexpr qint32 kNone = -1;

    // Held by reference, and next() returns views into it: the text must outlive both the scanner
    // and the views.
    const QString &m_text;
    // Declared before the two tables, because their sizes are computed from it during
    // construction.
    qsizetype m_size;
    std::vector<qint32> m_close; // per position: the quote a literal reaches from there
    std::vector<qint32> m_nonBlank; // per position: the first non-blank from there on
    // Moves only when a pair is found, to just past the value's closing quote, so quotes inside a
    // value already returned are not searched again.
    qsizetype m_pos = 0;
};

} // namespace

// Collects credentials by pattern, whatever the state of the JSON around them. An unprefixed key
// beats a legacy-prefixed one in either order, and between equals the first stays:
// zorvan::plex_token with A, then plex_token with B, then plex_token with C gives B. `lost` counts
// rejected pairs rather than keys, so a key can be both lost and salvaged.
SalvagedPrefsCredentials PrefsRecovery::salvage(const QString &text)
{
    const QString legacyPrefix = PreferenceStore::legacyKeyPrefix();
    SalvagedPrefsCredentials result;
    bool vaultKeyPrefixed = false;
    // Runs parallel to result.sessions: entry i tells whether session i came from a prefixed key.
    // Both must grow together.
    std::vector<bool> sessionPrefixed;

    LiteralPairScanner pairs(text);
    while (const auto pair = pairs.next()) {
        auto key = unescapeJsonString(pair->first.toString());
        if (!key)
            continue;
        bool prefixed = false;
        // The prefix has to go before the sensitivity test and the comparisons below, which work
        // on the bare key. It is remembered only to settle duplicates.
        if (key->startsWith(legacyPrefix)) {
            key = key->mid(legacyPrefix.size());
            prefixed = true;
        }
        if (!isSensitivePrefKey(*key))
            continue;
        const auto value = unescapeJsonString(pair->second.toString());

        if (*key == kVaultKey) {
            if (!value || !CredentialVault::isWellFormedStoredKey(*value)) {
                ++result.lost;
                continue;
            }
            if (!result.vaultKey || (vaultKeyPrefixed && !prefixed)) {
                result.vaultKey = *value;
                vaultKeyPrefixed = prefixed;
            }
            continue;
        }
        if (!value || value->isEmpty()) {
            ++result.lost;
            continue;
        }
        // This token has no structure to decode, so any non-empty text is accepted; every other
        // key must validate as a session.
        if (*key == QLatin1String("plex_token"))
            LogRedactionManager::registerToken(*value);
        else if (!validateAndRegisterSession(*key, *value)) {
            ++result.lost;
            continue;
        }
        auto existing = std::find_if(result.sessions.begin(), result.sessions.end(),
                                     [&](const auto &entry) { return entry.first == *key; });
        if (existing == result.sessions.end()) {
            result.sessions.emplace_back(*key, *value);
            sessionPrefixed.push_back(prefixed);
        } else {
            const auto index = size_t(existing - result.sessions.begin());
            // Clearing the flag stops a later unprefixed duplicate from replacing this value
            // again.
            if (sessionPrefixed[index] && !prefixed) {
                existing->second = *value;
                sessionPrefixed[index] = false;
            }
        }
        // Reached also by a duplicate whose value was not kept, so that value is redacted from
        // logs as well.
        LogRedactionManager::registerCustomValue(*value);
    }
    if (result.vaultKey)
        LogRedactionManager::registerCustomValue(*result.vaultKey);
    return result;
}

QString PrefsRecovery::stem() const
{
    QString stem = m_storeFile;
    // Gives the common start of the quarantine and backup names, which add their own tag, a stamp
    // and ".json" again; 5 is the length of ".json".
    if (stem.endsWith(QLatin1String(".json")))
        stem.chop(5);
    return stem;
}

// Salvages without touching the file. A missing or unreadable file gives an empty result, so this
// never reports failure to the caller other than by a log warning.
SalvagedPrefsCredentials PrefsRecovery::previewSalvage() const
{
    QFile file(storeFile());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        appLogger(lcPrefs()).warning(QStringLiteral("Could not preview the damaged preference store"),
                                     file.errorString());
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        appLogger(lcPrefs()).warning(QStringLiteral("Could not preview the damaged preference store"),
                                     file.errorString());
        return {};
    }
    // fromUtf8() puts replacement characters where bytes are not valid UTF-8 and carries on, so
    // pairs in the undamaged parts can still be found.
    return salvage(QString::fromUtf8(bytes));
}

// Reads the bytes before anything moves: when reading fails it throws and the store stays where it
// was. A missing file gives a default result with no backup path.
QuarantineResult PrefsRecovery::quarantine() const
{
    const QString path = storeFile();
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw PreferenceStoreError(QStringLiteral("could not read ") + path + QStringLiteral(": ")
                                   + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PreferenceStoreError(QStringLiteral("could not read ") + path + QStringLiteral(": ")
                                   + file.errorString());
    file.close();

    QuarantineResult result;
    result.shape = PrefsStoreShape::of(bytes);
    result.salvaged = salvage(QString::fromUtf8(bytes));
    const QString target = stem() + QStringLiteral(".corrupt-") + fileStamp() + QStringLiteral(".json");
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        appLogger(lcPrefs()).warning(QStringLiteral("Preference store quarantine could not rename; copying instead"),
                                     QString::fromLocal8Bit(std::strerror(errno)));
        // If the copy throws, the removal below is not reached and the original stays in place.
        copyFileOwnerOnly(path, target);
        QFile::remove(path);
    }
    // A rename keeps the file's old permissions, so they are tightened here; the backup still
    // holds the credentials.
    restrictToOwner(target);
    result.backupPath = target;
    // Logs the shape, flags and counts only, not the salvaged values.
    appLogger(lcPrefs()).warning(
            QStringLiteral("Quarantined a corrupt preference store (%1; vault key salvaged: %2, sessions "
                           "salvaged: %3, lost: %4)")
                    .arg(result.shape->toString(), result.salvaged.vaultKey ? u"true" : u"false")
                    .arg(result.salvaged.sessions.size())
                    .arg(result.salvaged.lost));
    return result;
}

// Returns false both when there is nothing to seed and when writing fails; only the failure is
// logged, and no exception derived from std::exception leaves. Keys are written without the legacy
// prefix. Whatever is at the store path is replaced, so a damaged store has to be quarantined
// beforehand.
bool PrefsRecovery::seedStore(const SalvagedPrefsCredentials &salvaged) const
{
    if (salvaged.isEmpty())
        return false;
    try {
        StoreEntries entries;
        if (salvaged.vaultKey)
            entries.emplace_back(kVaultKey, PrefValue(*salvaged.vaultKey));
        for (const auto &[key, value] : salvaged.sessions)
            entries.emplace_back(key, PrefValue(value));
        const QString path = storeFile();
        // The seed lies in the store's own folder, so the rename stays within one file system and
        // swaps in a fully written file in one step.
        const QString seed = path + QStringLiteral(".seed");
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw PreferenceStoreError(QStringLiteral("could not create the folder of ") + path);
        writeFileDurably(seed, serializeStoreEntries(entries));
        if (::rename(QFile::encodeName(seed).constData(), QFile::encodeName(path).constData()) != 0)
            throw PreferenceStoreError(QStringLiteral("could not rename ") + seed + QStringLiteral(": ")
                                       + QString::fromLocal8Bit(std::strerror(errno)));
        return true;
    } catch (const std::exception &) {
        appLogger(lcPrefs()).error(QStringLiteral("Could not seed a repaired preference store"),
                                   errorText(std::current_exception()));
        return false;
    }
}

// Copies, so unlike quarantine() it leaves the store in place. None means either no store or a
// failed copy, and only the latter is logged.
std::optional<QString> PrefsRecovery::backupStore() const
{
    const QString path = storeFile();
    if (!QFile::exists(path))
        return std::nullopt;
    const QString target = stem() + QStringLiteral(".backup-") + fileStamp() + QStringLiteral(".json");
    try {
        copyFileOwnerOnly(path, target);
    } catch (const PreferenceStoreError &) {
        appLogger(lcPrefs()).warning(QStringLiteral("Could not back up the preference store before repair"),
                                     errorText(std::current_exception()));
        return std::nullopt;
    }
    return target;
}

void PrefsRecovery::deleteBackup(const QString &path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}

QString PrefsRecovery::fileStamp()
{
    const QDateTime now = appClock().now();
    QString stamp = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    return stamp + QLatin1Char('Z');
}

} // namespace zorvan
