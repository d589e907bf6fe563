#include "app/services/prefs_recovery.h"

#include "app/services/credential_vault.h"
#include "app/services/preference_store.h"
#include "app/services/seerr/seerr_session.h"
#include "app/services/sensitive_prefs.h"
#include "app/services/services_log.h"
#include "app/services/trackers/tracker_session.h"
#include "app/utils/app_logger.h"
#include "app/utils/app_paths.h"
#include "app/utils/clock.h"
#include "app/utils/log_redaction_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <sys/stat.h>

namespace zorvan {

PrefsStoreShape PrefsStoreShape::of(const QByteArray &bytes)
{
    PrefsStoreShape shape;
    shape.length = bytes.size();
    shape.validUtf8 = isStrictUtf8(bytes);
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
QString describeDamage(const QString &errorType, std::optional<qint64> offset, bool reopenSafe,
                       const PrefsStoreShape &shape)
{
    QString text = QStringLiteral("CorruptPreferenceStoreException: the preference store could not be parsed (")
        + errorType;
    if (offset)
        text += QStringLiteral(" at offset %1").arg(*offset);
    text += QStringLiteral("; ") + shape.toString() + QStringLiteral("; reopenSafe: ")
        + (reopenSafe ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
    return text;
}
} // namespace

CorruptPreferenceStoreException::CorruptPreferenceStoreException(QString errorType, std::optional<qint64> offset,
                                                                 bool reopenSafe, PrefsStoreShape shape)
    : Error(describeDamage(errorType, offset, reopenSafe, shape)),
      m_errorType(std::move(errorType)), m_offset(offset), m_reopenSafe(reopenSafe), m_shape(shape)
{
}

std::optional<QString> SalvagedPrefsCredentials::session(const QString &key) const
{
    for (const auto &[k, v] : sessions) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

QString PrefsRecovery::storeFile() { return AppPaths::supportDir() + QStringLiteral("/preferences.json"); }

QString PrefsRecovery::legacyStoreFile() { return AppPaths::supportDir() + QStringLiteral("/legacy_preferences.json"); }

std::optional<CorruptPreferenceStoreException> PrefsRecovery::describeStoreDamage(const QByteArray &bytes,
                                                                                  bool reopenSafe)
{
    auto parsed = parseStoreBytes(bytes);
    auto *failure = std::get_if<StoreParseFailure>(&parsed);
    if (!failure)
        return std::nullopt;
    return CorruptPreferenceStoreException(failure->errorType, failure->offset, reopenSafe, PrefsStoreShape::of(bytes));
}

std::optional<CorruptPreferenceStoreException> PrefsRecovery::describeCurrentStoreDamage(bool reopenSafe)
{
    QFile file(storeFile());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return describeStoreDamage(bytes, reopenSafe);
}

void PrefsRecovery::assertStoreReadable()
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
    const QByteArray literal = '"' + content.toUtf8() + '"';
    const Json decoded = Json::parse(literal.constBegin(), literal.constEnd(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_string())
        return std::nullopt;
    return QString::fromStdString(decoded.get<std::string>());
}


// Whether a session value decodes as the session its key holds; registers
// its secrets with the log redactor when it does.
bool validateAndRegisterSession(const QString &key, const QString &value)
{
    try {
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
        const auto service = trackerServiceFromName(base->chopped(int(qstrlen("_session"))));
        if (!service)
            return false;
        const TrackerSession session = TrackerSession::decode(value, *service);
        LogRedactionManager::registerToken(session.accessToken);
        if (session.refreshToken)
            LogRedactionManager::registerToken(*session.refreshToken);
        return true;
    } catch (const std::exception &) {
        appLogger(lcPrefs()).debug(QStringLiteral("Salvaged value of %1 is not a session").arg(key),
                                   errorText(std::current_exception()));
        return false;
    }
}

QString stemOfStoreFile()
{
    QString stem = PrefsRecovery::storeFile();
    if (stem.endsWith(QLatin1String(".json")))
        stem.chop(5);
    return stem;
}

void restrictToOwner(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

} // namespace

SalvagedPrefsCredentials PrefsRecovery::salvage(const QString &text)
{
    static const QRegularExpression pair(QStringLiteral(R"re("((?:[^"\\]|\\.)*)"\s*:\s*"((?:[^"\\]|\\.)*)")re"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QString legacyPrefix = PreferenceStore::legacyKeyPrefix();
    SalvagedPrefsCredentials result;
    bool vaultKeyPrefixed = false;
    std::vector<bool> sessionPrefixed;

    auto it = pair.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        auto key = unescapeJsonString(match.captured(1));
        if (!key)
            continue;
        bool prefixed = false;
        if (key->startsWith(legacyPrefix)) {
            key = key->mid(legacyPrefix.size());
            prefixed = true;
        }
        if (!isSensitivePrefKey(*key))
            continue;
        const auto value = unescapeJsonString(match.captured(2));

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
            if (sessionPrefixed[index] && !prefixed) {
                existing->second = *value;
                sessionPrefixed[index] = false;
            }
        }
        LogRedactionManager::registerCustomValue(*value);
    }
    if (result.vaultKey)
        LogRedactionManager::registerCustomValue(*result.vaultKey);
    return result;
}

SalvagedPrefsCredentials PrefsRecovery::previewSalvage()
{
    QFile file(storeFile());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        appLogger(lcPrefs()).warning(QStringLiteral("Could not preview the damaged preference store"), file.errorString());
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        appLogger(lcPrefs()).warning(QStringLiteral("Could not preview the damaged preference store"), file.errorString());
        return {};
    }
    return salvage(QString::fromUtf8(bytes));
}

QuarantineResult PrefsRecovery::quarantine()
{
    const QString path = storeFile();
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw PreferenceStoreError(QStringLiteral("could not read ") + path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PreferenceStoreError(QStringLiteral("could not read ") + path + QStringLiteral(": ") + file.errorString());
    file.close();

    QuarantineResult result;
    result.shape = PrefsStoreShape::of(bytes);
    result.salvaged = salvage(QString::fromUtf8(bytes));
    const QString target = stemOfStoreFile() + QStringLiteral(".corrupt-") + fileStamp() + QStringLiteral(".json");
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        appLogger(lcPrefs()).warning(QStringLiteral("Preference store quarantine could not rename; copying instead"),
                            QString::fromLocal8Bit(std::strerror(errno)));
        copyFileOwnerOnly(path, target);
        QFile::remove(path);
    }
    restrictToOwner(target);
    result.backupPath = target;
    appLogger(lcPrefs()).warning(QStringLiteral("Quarantined a corrupt preference store (%1; vault key salvaged: %2, sessions "
                                       "salvaged: %3, lost: %4)")
                            .arg(result.shape->toString(), result.salvaged.vaultKey ? u"true" : u"false")
                            .arg(result.salvaged.sessions.size())
                            .arg(result.salvaged.lost));
    return result;
}

bool PrefsRecovery::seedStore(const SalvagedPrefsCredentials &salvaged)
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
        const QString seed = path + QStringLiteral(".seed");
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw PreferenceStoreError(QStringLiteral("could not create the folder of ") + path);
        writeFileDurably(seed, serializeStoreEntries(entries));
        if (::rename(QFile::encodeName(seed).constData(), QFile::encodeName(path).constData()) != 0)
            throw PreferenceStoreError(QStringLiteral("could not rename ") + seed + QStringLiteral(": ")
                                       + QString::fromLocal8Bit(std::strerror(errno)));
        return true;
    } catch (const std::exception &) {
        appLogger(lcPrefs()).error(QStringLiteral("Could not seed a repaired preference store"), errorText(std::current_exception()));
        return false;
    }
}

std::optional<QString> PrefsRecovery::backupStore()
{
    const QString path = storeFile();
    if (!QFile::exists(path))
        return std::nullopt;
    const QString target = stemOfStoreFile() + QStringLiteral(".backup-") + fileStamp() + QStringLiteral(".json");
    try {
        copyFileOwnerOnly(path, target);
    } catch (const PreferenceStoreError &) {
        appLogger(lcPrefs()).warning(QStringLiteral("Could not back up the preference store before repair"), errorText(std::current_exception()));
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
