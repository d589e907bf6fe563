/*
 * Implements how each kind of preference reads, writes and checks its value, going through a
 * BaseSharedPreferencesService under the kind's own key. Reads answer at once; keys with an older
 * stored form return the converted value and start its storing as a detached task, so the caller
 * never waits for that write. Writes return a task for the caller to await. The withinLimits
 * checks look only at the value they are given and touch no store, while the functions at the end
 * prepare values that go into the store without passing through a writeTo.
 */
#include "app/services/settings/preference_keys.h"

#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/platform_detector.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <type_traits>

namespace zorvan {

QString prefStorageTypeName(PrefStorageType type)
{
    switch (type) {
    case PrefStorageType::boolean:
        return QStringLiteral("bool");
    case PrefStorageType::integer:
        return QStringLiteral("int");
    case PrefStorageType::real:
        return QStringLiteral("double");
    case PrefStorageType::string:
        return QStringLiteral("string");
    case PrefStorageType::stringList:
        return QStringLiteral("stringList");
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new enumerator lacks its name.
    return QString();
}

// Tries the names prefStorageTypeName gives, so both directions share one table. A new storage
// type must also join this list, or its name reads as none. The match is exact: "int" is found,
// "Int" is not.
std::optional<PrefStorageType> prefStorageTypeFromName(const QString &name)
{
    for (auto type : {PrefStorageType::boolean, PrefStorageType::integer, PrefStorageType::real,
                      PrefStorageType::string, PrefStorageType::stringList}) {
        if (prefStorageTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}

namespace {
// The parameters are taken by value so that they live in the coroutine's frame: the callback stays
// valid even if the BoolPref is destroyed before the write completes. When the write throws,
// co_await rethrows and onChanged is not run.
QCoro::Task<void> writeBoolThenNotify(QCoro::Task<void> write, bool value, std::function<void(bool)> onChanged)
{
    co_await std::move(write);
    onChanged(value);
}
} // namespace

bool BoolPref::readFrom(BaseSharedPreferencesService &service) const
{
    bool fallback = defaultValue;
    // The resolver runs on every read, even when a value is stored, so it should be cheap. Its
    // none result leaves defaultValue in force.
    if (defaultResolver) {
        if (auto resolved = defaultResolver())
            fallback = *resolved;
    }
    return service.readBool(key(), fallback);
}

QCoro::Task<void> BoolPref::writeTo(BaseSharedPreferencesService &service, bool value) const
{
    auto write = service.writeBool(key(), value);
    if (!onChanged)
        return write;
    return writeBoolThenNotify(std::move(write), value, onChanged);
}

qint64 IntPref::readFrom(BaseSharedPreferencesService &service) const
{
    const qint64 value = service.readInt(key(), defaultValue);
    // The default is transformed too. Since writeTo applies the same transform, a value passes
    // through it twice between write and read, so transform must give the same result when
    // repeated: a clamp does, while adding 1 would turn a written 5 into 7.
    return transform ? transform(value) : value;
}

QCoro::Task<void> IntPref::writeTo(BaseSharedPreferencesService &service, qint64 value) const
{
    return service.writeInt(key(), transform ? transform(value) : value);
}

namespace {
// Shared range check of the numeric kinds. A value of another type than T passes unchanged, so
// this does not verify the type. With limits 0 to 1024, 4096 becomes 1024 and -5 becomes 0.
template <typename T>
std::optional<PrefValue> clampedInto(const PrefValue &value, const std::optional<PrefLimits<T>> &limits)
{
    const T *number = std::get_if<T>(&value);
    if (!number)
        return value;
    // Tested before the limits, so NaN and infinity are refused even for a key without a range.
    // Clamping would let NaN through, since its comparisons are all false.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(*number))
            return std::nullopt;
    }
    if (!limits)
        return value;
    // std::clamp requires low not to exceed high; otherwise its behaviour is undefined.
    return PrefValue(std::clamp(*number, limits->low, limits->high));
}
} // namespace

std::optional<PrefValue> IntPref::withinLimits(const PrefValue &value) const
{
    return clampedInto(value, limits);
}

std::optional<PrefValue> DoublePref::withinLimits(const PrefValue &value) const
{
    return clampedInto(value, limits);
}

double DoublePref::readFrom(BaseSharedPreferencesService &service) const
{
    const double value = service.readDouble(key(), defaultValue);
    return transform ? transform(value) : value;
}

QCoro::Task<void> DoublePref::writeTo(BaseSharedPreferencesService &service, double value) const
{
    return service.writeDouble(key(), transform ? transform(value) : value);
}

QString StringPref::readFrom(BaseSharedPreferencesService &service) const
{
    return service.readString(key(), defaultValue);
}

QCoro::Task<void> StringPref::writeTo(BaseSharedPreferencesService &service, QString value) const
{
    return service.writeString(key(), value);
}

std::optional<PrefValue> PatternPref::withinLimits(const PrefValue &value) const
{
    const QString *pattern = std::get_if<QString>(&value);
    if (!pattern)
        return value;
    // The length is tested first, so an over-long text is never compiled. Exactly 1024 UTF-16
    // units still pass.
    if (pattern->size() > kMaxPatternLength || !QRegularExpression(*pattern).isValid())
        return std::nullopt;
    return value;
}

std::optional<PrefValue> StringPref::withinLimits(const PrefValue &value) const
{
    const QString *text = std::get_if<QString>(&value);
    if (text && accepts && !accepts(*text))
        return std::nullopt;
    return value;
}

std::optional<PrefValue> NullableStringPref::withinLimits(const PrefValue &value) const
{
    const QString *text = std::get_if<QString>(&value);
    if (!text)
        return value;
    // The check sees the text as given, before normalize changes it.
    if (accepts && !accepts(*text))
        return std::nullopt;
    if (normalize) {
        try {
            const std::optional<QString> normalized = normalize(*text);
            // The normalized text is returned, matching what writeTo would store. A none result
            // differs from writeTo, though: there it removes the key, here it refuses the value.
            return normalized ? std::optional<PrefValue>(*normalized) : std::nullopt;
        } catch (const Error &) {
            return std::nullopt;
        }
    }
    return value;
}

std::optional<QString> NullableStringPref::readFrom(BaseSharedPreferencesService &service) const
{
    return service.readNullableString(key());
}

QCoro::Task<void> NullableStringPref::writeTo(BaseSharedPreferencesService &service, std::optional<QString> value) const
{
    // This is not a coroutine, so an exception from normalize reaches the caller at the call
    // itself, before any task exists.
    const auto normalized = normalize ? normalize(value) : value;
    if (!normalized)
        return service.removeKey(key());
    return service.writeString(key(), *normalized);
}

QStringList StringListPref::readFrom(BaseSharedPreferencesService &service) const
{
    return service.readStringList(key());
}

QCoro::Task<void> StringListPref::writeTo(BaseSharedPreferencesService &service, QStringList value) const
{
    return service.writeStringList(key(), value);
}

qint64 LibraryDensityPref::readFrom(BaseSharedPreferencesService &service) const
{
    // Reads the raw entry because it may hold either a number or the older text, and the two need
    // different handling.
    const auto stored = service.store().get(key());
    if (stored) {
        // An out-of-range number is clamped for the caller only; the stored one stays as it is.
        if (const qint64 *number = std::get_if<qint64>(&*stored))
            return std::clamp<qint64>(*number, 1, 5);
    }
    qint64 density = 5;
    if (stored) {
        if (const QString *text = std::get_if<QString>(&*stored)) {
            if (*text == QLatin1String("compact"))
                density = 2;
            else if (*text == QLatin1String("comfortable"))
                density = 4;
        }
    }
    // Once the number is stored, later reads take the branch above: "compact" gives 2 now and is
    // then read as the integer 2. Unknown text, or no entry, stores 5.
    runDetached(service.writeInt(key(), density), QStringLiteral("Could not store the library density"));
    return density;
}

QCoro::Task<void> LibraryDensityPref::writeTo(BaseSharedPreferencesService &service, qint64 value) const
{
    return service.writeInt(key(), std::clamp<qint64>(value, 1, 5));
}

std::optional<PrefValue> LibraryDensityPref::withinLimits(const PrefValue &value) const
{
    return clampedInto(value, std::optional<PrefLimits<qint64>>({1, 5}));
}

qint64 BufferSizePref::readFrom(BaseSharedPreferencesService &service) const
{
    // An absent marker and a stored false both count as not yet reset.
    if (service.readNullableBool(migratedMarkerKey()) != true) {
        // The removal must start before the read at the end, which would otherwise return the old
        // size once more.
        runDetached(service.removeKey(key()), QStringLiteral("Could not reset the buffer size"));
        runDetached(service.writeBool(migratedMarkerKey(), true),
                    QStringLiteral("Could not mark the buffer size reset"));
    }
    return IntPref::readFrom(service);
}

QCoro::Task<void> BufferSizePref::writeTo(BaseSharedPreferencesService &service, qint64 value) const
{
    // Both changes go out in the same file write; awaiting the second covers both.
    auto write = IntPref::writeTo(service, value);
    runDetached(std::move(write), QStringLiteral("Could not store the buffer size"));
    // Without the marker, the next readFrom would remove the size just written.
    return service.writeBool(migratedMarkerKey(), true);
}

QString MpvConfigTextPref::readFrom(BaseSharedPreferencesService &service) const
{
    // Any text under the new key wins, even an empty one, so a config the user has cleared is not
    // refilled from the older list.
    if (auto stored = service.readNullableString(key()))
        return *stored;
    const auto legacy = service.readNullableString(legacyKey());
    if (!legacy)
        return defaultValue;
    try {
        const Json list = parseJson(*legacy);
        if (!list.is_array())
            throw TypeError(QStringLiteral("the stored player options are not a list"));
        const QString text = legacyMpvEntriesToText(list);
        runDetached(service.writeString(key(), text), QStringLiteral("Could not store the migrated mpv config"));
        return text;
    } catch (const std::exception &) {
        // Nothing is stored on failure and the older entry is left alone, so a later read tries
        // the conversion again.
        appLogger(lcPrefs()).warning(QStringLiteral("SettingsService: failed to migrate mpv config"),
                                     errorText(std::current_exception()));
        return QString();
    }
}

double AutomotiveUiScalePref::readFrom(BaseSharedPreferencesService &service) const
{
    return std::clamp(service.readDouble(key(), 1.0), 1.0, 2.0);
}

// Stores the value unclamped; the range is applied on read, so a written 3.0 reads as 2.0.
QCoro::Task<void> AutomotiveUiScalePref::writeTo(BaseSharedPreferencesService &service, double value) const
{
    return service.writeDouble(key(), value);
}

std::optional<PrefValue> AutomotiveUiScalePref::withinLimits(const PrefValue &value) const
{
    return clampedInto(value, std::optional<PrefLimits<double>>({1.0, 2.0}));
}

bool AutoPipPref::readFrom(BaseSharedPreferencesService &service) const
{
    // Support is tested before the key, so the stored choice is hidden rather than erased.
    if (!PlatformDetector::supportsPictureInPicture())
        return false;
    return service.readBool(key(), false);
}

QCoro::Task<void> AutoPipPref::writeTo(BaseSharedPreferencesService &service, bool value) const
{
    return service.writeBool(key(), value);
}

bool UseExternalPlayerPref::readFrom(BaseSharedPreferencesService &service) const
{
    if (!PlatformDetector::supportsExternalPlayers())
        return false;
    return service.readNullableBool(key()).value_or(false);
}

QCoro::Task<void> UseExternalPlayerPref::writeTo(BaseSharedPreferencesService &service, bool value) const
{
    return service.writeBool(key(), value);
}

bool AudioPassthroughPref::readFrom(BaseSharedPreferencesService &service) const
{
    return service.readNullableBool(key()).value_or(false);
}

QCoro::Task<void> AudioPassthroughPref::writeTo(BaseSharedPreferencesService &service, bool value) const
{
    return service.writeBool(key(), value);
}

QString legacyMpvEntriesToText(const Json &list)
{
    QStringList lines;
    for (const Json &element : list) {
        if (!element.is_object())
            continue;
        // An absent or null member reads as empty text. A member of another type throws, which
        // abandons the whole list and not just this entry.
        auto text = [&](const char *member) {
            auto it = element.find(member);
            if (it == element.end() || it->is_null())
                return QString();
            if (!it->is_string())
                throw TypeError(QStringLiteral("player option member \"%1\" is not a text").arg(QLatin1String(member)));
            return QString::fromStdString(it->get<std::string>());
        };
        const QString key = text("key");
        const QString value = text("value");
        bool enabled = true;
        if (auto it = element.find("isEnabled"); it != element.end() && !it->is_null()) {
            if (!it->is_boolean())
                throw TypeError(QStringLiteral("player option member \"isEnabled\" is not a bool"));
            enabled = it->get<bool>();
        }
        // Skipped only after all members were checked, so a wrongly typed member throws even in an
        // entry without a key.
        if (key.isEmpty())
            continue;
        // Key "a", value "1" and isEnabled false give "#a=1"; an entry with only the key "a" gives
        // "a=".
        lines.push_back((enabled ? QString() : QStringLiteral("#")) + key + QLatin1Char('=') + value);
    }
    return lines.join(QLatin1Char('\n'));
}

StoreEntries storedPreferenceValues(const QString &key, const PrefValue &value)
{
    StoreEntries values{{key, value}};
    // Values stored this way bypass BufferSizePref::writeTo, so the marker is added here.
    // "buffer_size" with 512 yields two entries, any other key one.
    if (key == BufferSizePref().key())
        values.emplace_back(BufferSizePref::migratedMarkerKey(), PrefValue(true));
    return values;
}

// No transform, clamp or onChanged runs on this path; a caller that needs the key's limits must
// apply withinLimits first.
QCoro::Task<void> writeStoredPreference(PreferenceStore &store, const QString &key, const PrefValue &value)
{
    return store.setAll(storedPreferenceValues(key, value));
}

} // namespace zorvan
