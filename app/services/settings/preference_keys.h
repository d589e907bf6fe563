#pragma once

// Typed preference keys: every setting is an immutable Pref that knows its key,
// its default and how its value is stored, and reads, writes and observes
// itself through a preference service.

#include "app/services/services_log.h"
#include "app/services/settings/base_shared_preferences_service.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

// How a key's value is stored, as a settings export names it.
enum class PrefStorageType { boolean, integer, real, string, stringList };
// "bool", "int", "double", "string", "stringList".
QString prefStorageTypeName(PrefStorageType type);
std::optional<PrefStorageType> prefStorageTypeFromName(const QString &name);

// The lowest and highest value a numeric key may take.
template <typename T>
struct PrefLimits
{
    T low;
    T high;
};

class PrefBase
{
public:
    explicit PrefBase(QString key) : m_key(std::move(key)) {}
    virtual ~PrefBase() = default;
    const QString &key() const { return m_key; }
    virtual PrefStorageType storageType() const = 0;
    // A stored value brought within the key's own limits before it is
    // written from outside (an imported file): a number clamped into its
    // range, none for a value the key cannot hold at all (a non-finite
    // number, a name no value of an enumeration has). Other values pass.
    virtual std::optional<PrefValue> withinLimits(const PrefValue &value) const { return value; }
    virtual std::shared_ptr<const PrefBase> clone() const = 0;
    // The key's shared observable value, created on first binding.
    virtual ObservableValueBase &bindListenableValue(BaseSharedPreferencesService &service) const = 0;
    // Re-reads the key into its observable value.
    virtual void refreshListenable(BaseSharedPreferencesService &service, ObservableValueBase &value) const = 0;

private:
    QString m_key;
};

template <typename T>
class Pref : public PrefBase
{
public:
    using ValueType = T;
    using PrefBase::PrefBase;

    // The current value; a stored value of the wrong type never fails it.
    virtual T readFrom(BaseSharedPreferencesService &service) const = 0;
    // Stores the value (callers use BaseSharedPreferencesService::write).
    virtual QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, T value) const = 0;

    // Records this Pref as the service's active one for the key and answers
    // the key's observable value, shared by every Pref of that key.
    ObservableValue<T> &bindListenable(BaseSharedPreferencesService &service) const
    {
        service.setActivePref(clone());
        if (auto *existing = service.listenable(key())) {
            auto *typed = dynamic_cast<ObservableValue<T> *>(existing);
            if (!typed)
                throw StateError(QStringLiteral("preference \"%1\" is bound with two value types").arg(key()));
            return *typed;
        }
        auto value = std::make_unique<ObservableValue<T>>(readFrom(service));
        auto &ref = *value;
        service.addListenable(key(), std::move(value));
        return ref;
    }
    ObservableValueBase &bindListenableValue(BaseSharedPreferencesService &service) const override
    {
        return bindListenable(service);
    }
    void refreshListenable(BaseSharedPreferencesService &service, ObservableValueBase &value) const override
    {
        if (auto *typed = dynamic_cast<ObservableValue<T> *>(&value))
            typed->setValue(readFrom(service));
    }
    std::shared_ptr<const Pref<T>> clonePref() const { return std::static_pointer_cast<const Pref<T>>(clone()); }
};

#define ZORVAN_PREF_CLONE(Type)                                                                                        \
    std::shared_ptr<const PrefBase> clone() const override                                                             \
    {                                                                                                                  \
        return std::make_shared<Type>(*this);                                                                          \
    }

// ---- General kinds ----------------------------------------------------------

class BoolPref : public Pref<bool>
{
public:
    BoolPref(QString key, bool defaultValue, std::function<std::optional<bool>()> defaultResolver = {},
             std::function<void(bool)> onChanged = {})
        : Pref(std::move(key)),
          defaultValue(defaultValue),
          defaultResolver(std::move(defaultResolver)),
          onChanged(std::move(onChanged))
    {}
    bool readFrom(BaseSharedPreferencesService &service) const override;
    // Writes, then runs onChanged with the value once the write completed.
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, bool value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::boolean; }
    ZORVAN_PREF_CLONE(BoolPref)

    bool defaultValue;
    std::function<std::optional<bool>()> defaultResolver;
    std::function<void(bool)> onChanged;
};

class IntPref : public Pref<qint64>
{
public:
    IntPref(QString key, qint64 defaultValue, std::function<qint64(qint64)> transform = {},
            std::optional<PrefLimits<qint64>> limits = std::nullopt)
        : Pref(std::move(key)), defaultValue(defaultValue), transform(std::move(transform)), limits(limits)
    {}
    // The stored value (or the default), passed through transform.
    qint64 readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, qint64 value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::integer; }
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override;
    ZORVAN_PREF_CLONE(IntPref)

    qint64 defaultValue;
    std::function<qint64(qint64)> transform;
    std::optional<PrefLimits<qint64>> limits; // the range the settings screens edit in
};

class DoublePref : public Pref<double>
{
public:
    DoublePref(QString key, double defaultValue, std::function<double(double)> transform = {},
               std::optional<PrefLimits<double>> limits = std::nullopt)
        : Pref(std::move(key)), defaultValue(defaultValue), transform(std::move(transform)), limits(limits)
    {}
    double readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, double value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::real; }
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override;
    ZORVAN_PREF_CLONE(DoublePref)

    double defaultValue;
    std::function<double(double)> transform;
    std::optional<PrefLimits<double>> limits;
};

// Whether a text is one a key holds (a colour, a language tag).
using PrefTextCheck = std::function<bool(const QString &)>;

class StringPref : public Pref<QString>
{
public:
    StringPref(QString key, QString defaultValue, PrefTextCheck accepts = {})
        : Pref(std::move(key)), defaultValue(std::move(defaultValue)), accepts(std::move(accepts))
    {}
    QString readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, QString value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::string; }
    // A text `accepts` refuses is refused.
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override;
    ZORVAN_PREF_CLONE(StringPref)

    QString defaultValue;
    PrefTextCheck accepts; // every text when empty
};

// A regular expression as text. Text that does not compile, or is longer than
// any pattern a user writes by hand, is refused where values come from
// outside (an import).
class PatternPref : public StringPref
{
public:
    // The default patterns are under a hundred characters; a pattern this
    // long is no longer a hand-written one.
    static constexpr qsizetype kMaxPatternLength = 1024;

    using StringPref::StringPref;
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override;
    ZORVAN_PREF_CLONE(PatternPref)
};

class NullableStringPref : public Pref<std::optional<QString>>
{
public:
    using Normalizer = std::function<std::optional<QString>(const std::optional<QString> &)>;
    explicit NullableStringPref(QString key, Normalizer normalize = {}, PrefTextCheck accepts = {})
        : Pref(std::move(key)), normalize(std::move(normalize)), accepts(std::move(accepts))
    {}
    // The stored text; normalize is not applied on read.
    std::optional<QString> readFrom(BaseSharedPreferencesService &service) const override;
    // normalize (which may refuse the value by throwing), then a none result
    // removes the key.
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, std::optional<QString> value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::string; }
    // A text `accepts` refuses, or one `normalize` refuses, is refused.
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override;
    ZORVAN_PREF_CLONE(NullableStringPref)

    Normalizer normalize;
    PrefTextCheck accepts; // every text when empty
};

class StringListPref : public Pref<QStringList>
{
public:
    explicit StringListPref(QString key) : Pref(std::move(key)) {}
    QStringList readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, QStringList value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::stringList; }
    ZORVAN_PREF_CLONE(StringListPref)

    QStringList defaultValue;
};

namespace detail {
// The declared name of an enumeration value, found by argument-dependent
// lookup of `enumName(value)` next to the enumeration.
template <typename E>
QString adlEnumName(E value)
{
    return enumName(value);
}
} // namespace detail

// An enumeration stored by the name of its value.
template <typename E>
class EnumPref : public Pref<E>
{
public:
    using NameOf = QString (*)(E);
    EnumPref(QString key, std::vector<E> values, E defaultValue, NameOf nameOf = &detail::adlEnumName<E>)
        : Pref<E>(std::move(key)), values(std::move(values)), defaultValue(defaultValue), nameOf(nameOf)
    {}
    // The value whose name equals the stored text exactly; else the default.
    E readFrom(BaseSharedPreferencesService &service) const override
    {
        const auto stored = service.readNullableString(this->key());
        if (!stored)
            return defaultValue;
        return byName(*stored).value_or(defaultValue);
    }
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, E value) const override
    {
        return service.writeString(this->key(), nameOf(value));
    }
    PrefStorageType storageType() const override { return PrefStorageType::string; }
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override
    {
        const QString *name = std::get_if<QString>(&value);
        if (name && !byName(*name))
            return std::nullopt;
        return value;
    }
    ZORVAN_PREF_CLONE(EnumPref)

    std::optional<E> byName(const QString &name) const
    {
        auto it = std::find_if(values.begin(), values.end(), [&](E v) { return nameOf(v) == name; });
        return it == values.end() ? std::nullopt : std::optional<E>(*it);
    }

    std::vector<E> values;
    E defaultValue;
    NameOf nameOf;
};

// A value stored as JSON text; text that does not decode, or does not fit
// `decode`, reads as the default.
template <typename T>
class JsonPref : public Pref<T>
{
public:
    JsonPref(QString key, T defaultValue, std::function<Json(const T &)> encode, std::function<T(const Json &)> decode)
        : Pref<T>(std::move(key)),
          defaultValue(std::move(defaultValue)),
          encode(std::move(encode)),
          decode(std::move(decode))
    {}
    T readFrom(BaseSharedPreferencesService &service) const override
    {
        const auto stored = service.readNullableString(this->key());
        if (!stored)
            return defaultValue;
        try {
            return decode(parseJson(*stored));
        } catch (...) {
            appLogger(lcPrefs()).debug(
                    QStringLiteral("Stored preference %1 does not decode; using its default").arg(this->key()),
                    errorText(std::current_exception()));
            return defaultValue;
        }
    }
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, T value) const override
    {
        return service.writeString(this->key(), QString::fromStdString(encode(value).dump()));
    }
    PrefStorageType storageType() const override { return PrefStorageType::string; }
    // Text that does not decode is refused.
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override
    {
        const QString *text = std::get_if<QString>(&value);
        if (!text)
            return value;
        try {
            decode(parseJson(*text));
        } catch (...) {
            return std::nullopt;
        }
        return value;
    }
    ZORVAN_PREF_CLONE(JsonPref)

    T defaultValue;
    std::function<Json(const T &)> encode;
    std::function<T(const Json &)> decode;
};

// ---- Kinds bound to one key each ----------------------------------------------

// "library_density": an int 1..5; an older text form ("compact", "comfortable")
// or nothing is turned into a number once and stored.
class LibraryDensityPref : public Pref<qint64>
{
public:
    LibraryDensityPref() : Pref(QStringLiteral("library_density")) {}
    qint64 readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, qint64 value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::integer; }
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override;
    ZORVAN_PREF_CLONE(LibraryDensityPref)
};

// "app_locale": the locale whose name is stored, the fallback for an unknown
// name, and the platform's preferred locale when nothing is stored.
template <typename E>
class AppLocalePref : public Pref<E>
{
public:
    using NameOf = QString (*)(E);
    AppLocalePref(std::vector<E> values, E fallback, std::function<E()> resolvePreferred,
                  NameOf nameOf = &detail::adlEnumName<E>)
        : Pref<E>(QStringLiteral("app_locale")),
          values(std::move(values)),
          fallback(fallback),
          resolvePreferred(std::move(resolvePreferred)),
          nameOf(nameOf)
    {}
    E readFrom(BaseSharedPreferencesService &service) const override
    {
        const auto stored = service.readNullableString(this->key());
        if (!stored || stored->isEmpty())
            return resolvePreferred();
        for (E value : values) {
            if (nameOf(value) == *stored)
                return value;
        }
        return fallback;
    }
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, E value) const override
    {
        return service.writeString(this->key(), nameOf(value));
    }
    PrefStorageType storageType() const override { return PrefStorageType::string; }
    // Only the name of a locale of the list, or the empty text (the
    // platform's preferred locale).
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override
    {
        const QString *name = std::get_if<QString>(&value);
        if (!name || name->isEmpty()
            || std::any_of(values.begin(), values.end(), [&](E locale) { return nameOf(locale) == *name; }))
            return value;
        return std::nullopt;
    }
    ZORVAN_PREF_CLONE(AppLocalePref)

    std::vector<E> values;
    E fallback;
    std::function<E()> resolvePreferred;
    NameOf nameOf;
};

// "buffer_size" (MiB, 0 = automatic). The first read after an upgrade resets
// it to automatic once; every write also sets the marker of that reset, so a
// value the user writes (or imports) is never reset afterwards.
class BufferSizePref : public IntPref
{
public:
    BufferSizePref() : IntPref(QStringLiteral("buffer_size"), 0, {}, PrefLimits<qint64>{0, 1024}) {}
    static QString migratedMarkerKey() { return QStringLiteral("buffer_size_migrated_to_auto"); }
    qint64 readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, qint64 value) const override;
    ZORVAN_PREF_CLONE(BufferSizePref)
};

// "mpv_config_text", migrated on read from the older list "mpv_config_entries".
class MpvConfigTextPref : public StringPref
{
public:
    MpvConfigTextPref() : StringPref(QStringLiteral("mpv_config_text"), QString()) {}
    static QString legacyKey() { return QStringLiteral("mpv_config_entries"); }
    QString readFrom(BaseSharedPreferencesService &service) const override;
    ZORVAN_PREF_CLONE(MpvConfigTextPref)
};

// "episode_poster_mode", migrated on read from the older bool "use_season_poster".
template <typename E>
class EpisodePosterModePref : public EnumPref<E>
{
public:
    EpisodePosterModePref(std::vector<E> values, E defaultValue, E seasonPoster, E seriesPoster,
                          typename EnumPref<E>::NameOf nameOf = &detail::adlEnumName<E>)
        : EnumPref<E>(QStringLiteral("episode_poster_mode"), std::move(values), defaultValue, nameOf),
          seasonPoster(seasonPoster),
          seriesPoster(seriesPoster)
    {}
    static QString legacyKey() { return QStringLiteral("use_season_poster"); }
    E readFrom(BaseSharedPreferencesService &service) const override
    {
        const auto legacy = service.readNullableBool(legacyKey());
        if (!legacy)
            return EnumPref<E>::readFrom(service);
        const E chosen = *legacy ? seasonPoster : seriesPoster;
        runDetached(service.removeKey(legacyKey()), QStringLiteral("Could not remove use_season_poster"));
        runDetached(service.writeString(this->key(), this->nameOf(chosen)),
                    QStringLiteral("Could not store the migrated episode poster mode"));
        return chosen;
    }
    ZORVAN_PREF_CLONE(EpisodePosterModePref)

    E seasonPoster;
    E seriesPoster;
};

// "automotive_ui_scale": 1.0..2.0.
class AutomotiveUiScalePref : public Pref<double>
{
public:
    AutomotiveUiScalePref() : Pref(QStringLiteral("automotive_ui_scale")) {}
    double readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, double value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::real; }
    std::optional<PrefValue> withinLimits(const PrefValue &value) const override;
    ZORVAN_PREF_CLONE(AutomotiveUiScalePref)
};

// "auto_pip": false wherever picture-in-picture is not supported.
class AutoPipPref : public Pref<bool>
{
public:
    AutoPipPref() : Pref(QStringLiteral("auto_pip")) {}
    bool readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, bool value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::boolean; }
    ZORVAN_PREF_CLONE(AutoPipPref)
};

// "use_external_player": false where external players are not supported.
class UseExternalPlayerPref : public Pref<bool>
{
public:
    UseExternalPlayerPref() : Pref(QStringLiteral("use_external_player")) {}
    bool readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, bool value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::boolean; }
    ZORVAN_PREF_CLONE(UseExternalPlayerPref)
};

// "audio_passthrough": absent reads false.
class AudioPassthroughPref : public Pref<bool>
{
public:
    AudioPassthroughPref() : Pref(QStringLiteral("audio_passthrough")) {}
    bool readFrom(BaseSharedPreferencesService &service) const override;
    QCoro::Task<void> writeTo(BaseSharedPreferencesService &service, bool value) const override;
    PrefStorageType storageType() const override { return PrefStorageType::boolean; }
    ZORVAN_PREF_CLONE(AudioPassthroughPref)
};

#undef ZORVAN_PREF_CLONE

// The older stored form of player options, a JSON list of {"key", "value",
// "isEnabled"}, as config text: one "key=value" line per entry with a key,
// "#"-prefixed when disabled. A member of the wrong type throws.
QString legacyMpvEntriesToText(const Json &list);

// What a value written straight into the store (settings reset, import,
// repairs) stores, keeping the rules every write of a key must keep: a write
// of "buffer_size" also sets the marker of its one-time reset.
StoreEntries storedPreferenceValues(const QString &key, const PrefValue &value);
// Writes those values as one batch (PreferenceStore::setAll).
QCoro::Task<void> writeStoredPreference(PreferenceStore &store, const QString &key, const PrefValue &value);

} // namespace zorvan
