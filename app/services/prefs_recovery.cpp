#include "app/services/prefs_recovery.h"

#include "app/services/preference_store.h"
#include "app/utils/app_paths.h"
#include "app/utils/clock.h"

#include <QFile>

#include <algorithm>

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
    : std::runtime_error(describeDamage(errorType, offset, reopenSafe, shape).toStdString()),
      m_errorType(std::move(errorType)), m_offset(offset), m_reopenSafe(reopenSafe), m_shape(shape)
{
}

QString CorruptPreferenceStoreException::toString() const { return QString::fromUtf8(what()); }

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

QString PrefsRecovery::fileStamp()
{
    const QDateTime now = appClock().now();
    QString stamp = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    return stamp + QLatin1Char('Z');
}

} // namespace zorvan
