/*
 * Moves settings between the preference store and a JSON file. policyFor decides for both
 * directions which keys take part, with what type, and whether they belong to a profile. An export
 * strips the active profile's prefix from its keys and writes type and value for each setting. An
 * import reads and parses the file within limits, previews the changes, asks about switches it
 * would turn on, and then writes the accepted values in one batch. Preview and write both go
 * through checkedPrefs and importedSettings, so they judge the file by the same rules.
 */
#include "app/services/settings/settings_export_service.h"

#include "app/i18n/locale_settings.h"
#include "app/models/mpv_preset.h"
#include "app/models/shader_preset.h"
#include "app/profiles/profile_scope.h"
#include "app/services/platform/file_picker_service.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/startup_gates.h"
#include "app/services/startup/storage_service.h"
#include "app/trackers/core/tracker_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace zorvan {

namespace {

const QString kUserScopedKeyPrefix = QStringLiteral("user_");
const QString kShaderPresetKey = QStringLiteral("global_shader_preset");

struct PreferencePolicy
{
    PrefStorageType storageType;
    bool userScoped;
    const PrefBase *pref = nullptr; // the typed key, for the portable ones
};

const QHash<QString, const PrefBase *> &portablePreferences()
{
    static const QHash<QString, const PrefBase *> table = [] {
        QHash<QString, const PrefBase *> map;
        for (const auto &pref : SettingsService::portablePrefs())
            map.insert(pref->key(), pref.get());
        return map;
    }();
    return table;
}

// Takes names such as "library_sort_" followed by a library's key. The name is tested without the
// profile prefix, which callers remove or add themselves.
bool isDynamicUserScopedPreference(const QString &key)
{
    // A library's key after the prefix: printable, and no longer than a key the program writes.
    static const QRegularExpression pattern(
            QStringLiteral("^library_(?:filters|sort|grouping|tab)_[^\\x{0}-\\x{1f}\\x{7f}]{1,256}$"));
    return pattern.match(key).hasMatch();
}

// Control characters (NUL among them) in a text a file brings: no setting holds them.
bool hasControlCharacters(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A key of the file as it can be said: its control characters shown as "?".
QString printableKey(QString key)
{
    for (QChar &c : key)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    return key;
}

// None means the key is left out of exports and reported as skipped by imports.
std::optional<PreferencePolicy> policyFor(const QString &key)
{
    // These exclusions come before the table lookup, so they hold even for a key that the table
    // lists.
    if (key.startsWith(QLatin1String("tvos_db_recovery_")))
        return std::nullopt;
    if (key == QLatin1String("custom_download_path") || key == QLatin1String("custom_download_path_type"))
        return std::nullopt;
    const auto &portable = portablePreferences();
    if (auto it = portable.constFind(key); it != portable.cend())
        return PreferencePolicy{(*it)->storageType(), false, *it};
    // These keys carry no typed preference, so an import checks their type and characters but no
    // limits.
    if (key == QLatin1String("hidden_libraries") || key == QLatin1String("library_filters")
        || key == QLatin1String("library_order"))
        return PreferencePolicy{PrefStorageType::string, true};
    if (isDynamicUserScopedPreference(key))
        return PreferencePolicy{PrefStorageType::string, true};
    return std::nullopt;
}

bool isBuiltInShaderPreset(const Json &value)
{
    return value.is_string() && ShaderPreset::fromId(fromStd(value.get<std::string>())).has_value();
}

Json portableExportValue(const QString &key, Json value)
{
    // A preset that is not built in is exported as "none", as is a stored value that is not text.
    if (key == kShaderPresetKey && !isBuiltInShaderPreset(value))
        return Json("none");
    return value;
}

// The stored value when it has exactly the policy's type.
std::optional<Json> encodeValue(const PrefValue &value, PrefStorageType type)
{
    // The match is exact: a whole number stored under a real setting does not fit and is not
    // converted.
    const bool fits = std::visit(
            [type](const auto &v) {
                using V = std::decay_t<decltype(v)>;
                switch (type) {
                case PrefStorageType::boolean:
                    return std::is_same_v<V, bool>;
                case PrefStorageType::integer:
                    return std::is_same_v<V, qint64>;
                case PrefStorageType::real:
                    return std::is_same_v<V, double>;
                case PrefStorageType::string:
                    return std::is_same_v<V, QString>;
                case PrefStorageType::stringList:
                    return std::is_same_v<V, QStringList>;
                }
                return false;
            },
            value);
    if (!fits)
        return std::nullopt;
    return prefValueToJson(value);
}

bool isTextList(const Json &value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json &e) { return e.is_string(); });
}

bool isValidValue(PrefStorageType type, const Json &value)
{
    switch (type) {
    case PrefStorageType::boolean:
        return value.is_boolean();
    case PrefStorageType::integer:
        // JSON can hold unsigned numbers above the signed maximum; toPrefValue would turn those
        // negative, so they are refused here.
        return value.is_number_integer()
                && (value.is_number_unsigned() ? value.get<quint64>() <= quint64(INT64_MAX) : true);
    case PrefStorageType::real:
        // A whole number is accepted for a real setting: 1 in the file becomes 1.0 in toPrefValue.
        return value.is_number();
    case PrefStorageType::string:
        return value.is_string();
    case PrefStorageType::stringList:
        return isTextList(value);
    }
    return false;
}

// The value must have passed isValidValue for the same type, since get() throws on a mismatch.
PrefValue toPrefValue(PrefStorageType type, const Json &value)
{
    switch (type) {
    case PrefStorageType::boolean:
        return value.get<bool>();
    case PrefStorageType::integer:
        return value.get<qint64>();
    case PrefStorageType::real:
        return value.get<double>();
    case PrefStorageType::string:
        return fromStd(value.get<std::string>());
    case PrefStorageType::stringList: {
        QStringList list;
        for (const Json &e : value)
            list.push_back(fromStd(e.get<std::string>()));
        return list;
    }
    }
    throw StateError(QStringLiteral("Unsupported portable preference type"));
}

// One setting an import writes: its key in the file and its store values.
struct ImportedSetting
{
    QString name;
    StoreEntries values;
    const PrefBase *pref = nullptr; // the typed key, for the portable ones
};

// The settings an import writes, in the file's order; `keep` are left out.
// `skipped` (when given) gets the file's keys this version does not take: keys
// it does not know, and values of another type, outside their key's limits or
// holding control characters.
std::vector<ImportedSetting> importedSettings(const Json &prefs, const QString &userScope, const QStringList &keep,
                                              QStringList *skipped = nullptr)
{
    std::vector<ImportedSetting> settings;
    for (const auto &[name, entry] : prefs.items()) {
        const QString key = fromStd(name);
        // Settings held back by choice are passed over before the skip logic, so they are not
        // reported as unknown or invalid.
        if (keep.contains(key))
            continue;
        const auto skip = [&] {
            if (skipped)
                skipped->append(printableKey(key));
        };
        // The key's characters are checked first, so a name with control characters gets no policy
        // whatever it begins with.
        const auto policy = hasControlCharacters(key) ? std::nullopt : policyFor(key);
        if (!policy || !entry.is_object()) {
            skip();
            continue;
        }
        // A missing "type" or "value" becomes null, which fails the checks below and skips the
        // setting.
        Json type = entry.contains("type") ? entry["type"] : Json();
        Json value = entry.contains("value") ? entry["value"] : Json();
        // Files of the first format may carry these two as lists of texts.
        if ((key == QLatin1String("hidden_libraries") || key == QLatin1String("library_order")) && type == "stringList"
            && isTextList(value)) {
            // The list is turned into its JSON text, the form in which these keys are stored: a
            // list of "a" and "b" becomes the string ["a","b"]. From here on it passes the same
            // checks as a current file.
            type = "string";
            value = value.dump();
        }
        // The order matters: the type must be known to be text before it is read as a string. The
        // declared type must also match the policy, so a correct value under a wrong type name is
        // skipped.
        if (!type.is_string() || fromStd(type.get<std::string>()) != prefStorageTypeName(policy->storageType)
            || !isValidValue(policy->storageType, value)
            || (key == kShaderPresetKey && !isBuiltInShaderPreset(value))) {
            skip();
            continue;
        }
        std::optional<PrefValue> stored = toPrefValue(policy->storageType, value);
        const auto controlled = [](const PrefValue &v) {
            if (const QString *text = std::get_if<QString>(&v))
                return hasControlCharacters(*text);
            if (const QStringList *list = std::get_if<QStringList>(&v))
                return std::any_of(list->begin(), list->end(),
                                   [](const QString &t) { return hasControlCharacters(t); });
            return false;
        };
        // Emptying the value sends it to the common skip below, so a text with a control character
        // loses the whole setting and is not trimmed.
        if (controlled(*stored))
            stored.reset();
        // Profile-scoped keys have no typed preference and so no limits to apply.
        if (stored && policy->pref)
            stored = policy->pref->withinLimits(*stored);
        if (!stored) {
            skip();
            continue;
        }
        // With scope "p1", "library_order" from the file is stored as "user_p1_library_order"; a
        // portable key keeps its name.
        const QString storeKey = policy->userScoped ? kUserScopedKeyPrefix + userScope + QLatin1Char('_') + key : key;
        // One setting may expand to several store values, which stay together under its file name
        // for the preview.
        settings.push_back({key, storedPreferenceValues(storeKey, *stored), policy->pref});
    }
    return settings;
}

InvalidExportFileException tooManyPrefs();

// The file's "prefs", once the file's checks pass.
const Json &checkedPrefs(const Json &map)
{
    // find() on a value that is no object gives end(), so it can run ahead of the object check in
    // the next statement.
    const auto version = map.find("formatVersion");
    if (!map.is_object() || version == map.end() || !version->is_number_integer())
        throw InvalidExportFileException(QStringLiteral("Missing formatVersion"));
    // A parsed 1 is held as unsigned, while the 1 that buildExportMap puts in is signed, so each
    // form is compared in its own type.
    const bool one = version->is_number_unsigned() ? version->get<quint64>() == 1 : version->get<qint64>() == 1;
    if (!one)
        throw InvalidExportFileException(QStringLiteral("Unsupported formatVersion: ") + fromStd(version->dump()));
    const auto prefs = map.find("prefs");
    if (prefs == map.end() || !prefs->is_object())
        throw InvalidExportFileException(QStringLiteral("Missing prefs object"));
    if (prefs->size() > size_t(SettingsExportService::kMaxImportEntries))
        throw tooManyPrefs();
    // The result refers into map, which must outlive its use.
    return *prefs;
}

// The scope of the active profile's keys; none when no profile is active.
std::optional<QString> activeUserScope(StorageService &storage)
{
    const auto profileId = storage.getActiveProfileId();
    if (!profileId)
        return std::nullopt;
    return profileUserScope(*profileId);
}

// (Kept out of the coroutines below: GCC cannot keep a temporary built from
// a string literal array in a coroutine frame.)
QStringList exportFileExtensions()
{
    return {QStringLiteral("json")};
}
InvalidExportFileException invalidExportFile()
{
    return InvalidExportFileException(QStringLiteral("Invalid export file"));
}

QString decodeStrictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a proxy that converts when it is assigned to a QString. With auto here,
    // hasError() would be asked before any decoding had happened.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw InvalidExportFileException(QStringLiteral("Could not read the selected file"));
    return text;
}

ExportFileTooLargeException fileTooLarge()
{
    return ExportFileTooLargeException();
}

QString readPickedFile(const PickedFile &file)
{
    // Bytes delivered by the picker take precedence; the path is then not opened.
    if (file.bytes) {
        if (file.bytes->size() > SettingsExportService::kMaxImportBytes)
            throw fileTooLarge();
        return decodeStrictUtf8(*file.bytes);
    }
    if (!file.path)
        throw InvalidExportFileException(QStringLiteral("Could not read the selected file"));
    QFile source(*file.path);
    if (!source.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open %1: %2").arg(*file.path, source.errorString()));
    // One byte past the limit tells a file that is too large, whatever size it reports.
    const QByteArray bytes = source.read(SettingsExportService::kMaxImportBytes + 1);
    if (bytes.size() > SettingsExportService::kMaxImportBytes)
        throw fileTooLarge();
    return decodeStrictUtf8(bytes);
}

InvalidExportFileException tooManyPrefs()
{
    return InvalidExportFileException(
            QStringLiteral("Too many prefs: more than %1").arg(SettingsExportService::kMaxImportEntries));
}

// The file's JSON object. An object of more members than an export can hold
// stops the parse as soon as it is seen: each member of an ordered object is
// found by a scan of the ones before it.
Json parseExportFile(const QByteArray &text)
{
    // Shared, because the parser takes the callback by value and copies of it must count on the
    // same stack.
    auto open = std::make_shared<std::vector<qint64>>(); // members so far of each open object
    const Json::parser_callback_t countMembers = [open](int depth, Json::parse_event_t event, Json &) {
        // Stops deep nesting during the parse, before the whole document has been built.
        if (depth >= kMaxJsonDepth)
            throw invalidExportFile();
        switch (event) {
        case Json::parse_event_t::object_start:
            open->push_back(0);
            break;
        case Json::parse_event_t::key:
            // Counts keys per open object, nested ones included, so one oversized object anywhere
            // in the file ends the parse. Members of an inner object do not add to the count of
            // the outer one.
            if (!open->empty() && ++open->back() > SettingsExportService::kMaxImportEntries)
                throw tooManyPrefs();
            break;
        case Json::parse_event_t::object_end:
            // Back to the count of the enclosing object.
            if (!open->empty())
                open->pop_back();
            break;
        default:
            break;
        }
        return true;
    };
    Json map;
    try {
        map = Json::parse(text.constBegin(), text.constEnd(), countMembers);
    } catch (const Json::exception &) {
        throw invalidExportFile();
    }
    // Valid JSON such as [] or 5 is still not an export.
    if (!map.is_object())
        throw invalidExportFile();
    return map;
}

} // namespace

QString SettingsExportException::toString() const
{
    return QStringLiteral("SettingsExportException: ") + message();
}

SettingsExportService::SettingsExportService(PreferenceServices &preferences, FilePickerService &filePicker,
                                             i18n::LocaleSettings &locale)
    : m_preferences(preferences), m_filePicker(filePicker), m_locale(locale)
{}

QCoro::Task<std::optional<QString>> SettingsExportService::exportToFile()
{
    auto settings = co_await m_preferences.settings();
    auto storage = co_await m_preferences.storage();
    const QString version = packageInfo().version;
    // Without an active profile the export goes ahead and holds just the settings that belong to
    // no profile.
    const Json map = buildExportMap(settings->store(), version, activeUserScope(*storage), appClock().now());
    const QByteArray bytes = QByteArray::fromStdString(map.dump(2));
    const QString title = m_locale.currentTranslations().settings()->exportDialogTitle();
    co_return co_await m_filePicker.saveFile(bytes, title, defaultFileName(appClock().now()));
}

QCoro::Task<std::optional<ImportResult>> SettingsExportService::importFromFile(TurnOnApproval approve)
{
    auto storage = co_await m_preferences.storage();
    const auto scope = activeUserScope(*storage);
    // Unlike an export, an import needs a profile to store scoped keys under. This is checked
    // before the dialog opens, so the user does not choose a file in vain.
    if (!scope || scope->isEmpty())
        throw NoUserSignedInException();
    std::optional<std::vector<PickedFile>> picked;
    try {
        picked = co_await m_filePicker.pickFiles(FilePickerType::custom, exportFileExtensions(), true);
    } catch (const FilePickerPlatformError &error) {
        // The dialog reads at most its own limit, far above any export.
        if (error.code() == u"file_too_large")
            throw fileTooLarge();
        throw;
    }
    // Choosing no file gives none, which callers can tell from an import that changed nothing.
    if (!picked || picked->empty())
        co_return std::nullopt;
    // The text is decoded strictly first, so malformed UTF-8 is reported as an unreadable file and
    // not as invalid JSON.
    Json map = parseExportFile(readPickedFile(picked->front()).toUtf8());
    auto settings = co_await m_preferences.settings();
    // Holding the store itself keeps the preview and the write on the same one across the wait for
    // approval.
    const std::shared_ptr<PreferenceStore> store = settings->storePtr();
    // Also runs the format checks, so a wrong file is refused before the user is asked to approve
    // anything.
    ImportPreview preview = previewImportMap(map, *store, *scope);
    QStringList keep;
    if (!preview.turnsOn.isEmpty()) {
        // The switches stay out unless approval is given; without an approver they stay out too. A
        // refusal does not cancel the import: a file that turns on enable_discord_rpc and changes
        // library_order still brings the new order. The names are copied because the preview is
        // moved into the call below.
        keep = preview.turnsOn;
        if (approve) {
            const bool approved = co_await approve(std::move(preview));
            if (approved)
                keep.clear();
        }
    }
    co_return co_await applyImportMap(std::move(map), store, *scope, std::move(keep));
}

const QStringList &SettingsExportService::outwardSwitches()
{
    // The names are compared with the setting names of the file, which for these switches carry no
    // profile prefix.
    static const QStringList keys = [] {
        QStringList list{QStringLiteral("use_external_player"), QStringLiteral("enable_companion_remote_server"),
                         QStringLiteral("enable_discord_rpc"), SettingsService::autoCheckUpdatesOnStartup.key(),
                         SettingsService::enableTraktWatchedSync.key()};
        for (TrackerService tracker : allTrackerServices)
            list.append(SettingsService::scrobblePref(tracker).key());
        return list;
    }();
    return keys;
}

ImportPreview SettingsExportService::previewImportMap(const Json &map, const PreferenceStore &store,
                                                      const QString &userScope)
{
    ImportPreview preview;
    for (const ImportedSetting &setting : importedSettings(checkedPrefs(map), userScope, {}, &preview.skipped)) {
        // A key the store does not hold counts as changed, even when the file brings its default
        // value.
        const bool changes = std::any_of(setting.values.begin(), setting.values.end(), [&](const auto &entry) {
            return store.get(entry.first) != std::optional<PrefValue>(entry.second);
        });
        if (!changes)
            continue;
        preview.changed.append(setting.name);
        const bool on = std::any_of(setting.values.begin(), setting.values.end(),
                                    [](const auto &entry) { return entry.second == PrefValue(true); });
        if (!on || !outwardSwitches().contains(setting.name))
            continue;
        // A switch on by default and not stored is on already.
        const auto *flag = dynamic_cast<const BoolPref *>(setting.pref);
        // The values are not empty here, since a true one was found among them.
        const std::optional<PrefValue> now = store.get(setting.values.front().first);
        if (!now && flag && flag->defaultValue)
            continue;
        preview.turnsOn.append(setting.name);
    }
    return preview;
}

QString SettingsExportService::defaultFileName(const QDateTime &now)
{
    // Uses the local date: an export on 16 December 2026 is named zorvan-settings-20261216.json.
    // The time inside the file is in UTC, so the two may differ by a day.
    return QStringLiteral("zorvan-settings-") + now.toLocalTime().date().toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral(".json");
}

Json SettingsExportService::buildExportMap(const PreferenceStore &store, const QString &appVersion,
                                           const std::optional<QString> &userScope, const QDateTime &exportedAt)
{
    // Empty when no profile is active; the loop then leaves out every key that starts with
    // "user_".
    const QString profilePrefix =
            userScope && !userScope->isEmpty() ? kUserScopedKeyPrefix + *userScope + QLatin1Char('_') : QString();
    Json prefs = Json::object();
    for (const QString &storeKey : store.keys()) {
        QString name = storeKey;
        bool scoped = false;
        // For profile "p1", "user_p1_library_order" becomes "library_order", while
        // "user_p2_library_order" falls to the next branch and is passed over.
        if (!profilePrefix.isEmpty() && storeKey.startsWith(profilePrefix)) {
            name = storeKey.mid(profilePrefix.size());
            scoped = true;
        } else if (storeKey.startsWith(kUserScopedKeyPrefix)) {
            continue;
        }
        const auto policy = policyFor(name);
        // The place must match the policy: a bare "library_order" is not exported, and neither is
        // a portable key found behind the profile prefix.
        if (!policy || policy->userScoped != scoped)
            continue;
        const auto stored = store.get(storeKey);
        if (!stored)
            continue;
        auto encoded = encodeValue(*stored, policy->storageType);
        // Replaces the result of the exact type check, so a shader preset stored with another type
        // is exported as "none" instead of being left out.
        if (name == kShaderPresetKey)
            encoded = portableExportValue(name, prefValueToJson(*stored));
        if (!encoded)
            continue;
        prefs[toStd(name)] = Json{{"type", toStd(prefStorageTypeName(policy->storageType))}, {"value", *encoded}};
    }
    // checkedPrefs expects formatVersion and prefs in this shape; the import does not read the
    // other members.
    return Json{{"formatVersion", 1},
                {"appVersion", toStd(appVersion)},
                {"exportedAt", toStd(isoDateTimeText(exportedAt.toUTC()))},
                {"platform", "linux"},
                {"prefs", std::move(prefs)}};
}

QCoro::Task<ImportResult> SettingsExportService::applyImportMap(Json map, std::shared_ptr<PreferenceStore> store,
                                                                QString userScope, QStringList keep)
{
    // Refers into map, which is taken by value so that it lives in the coroutine's frame. The
    // checks throw before anything is written.
    const Json &prefs = checkedPrefs(map);
    ImportResult result;
    StoreEntries values;
    // Settings named in keep appear neither in the batch nor in the skipped list, and their stored
    // values remain as they are.
    for (ImportedSetting &setting : importedSettings(prefs, userScope, keep, &result.skipped))
        for (auto &written : setting.values)
            values.push_back(std::move(written));
    // One batch and one durable write: a failed write leaves the file and the
    // store as they were.
    co_await store->setAll(std::move(values));
    co_return result;
}

} // namespace zorvan
