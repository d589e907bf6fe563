#pragma once

#include "app/services/settings/preference_keys.h"
#include "app/services/settings/preference_store.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class LocaleSettings;
}
class FilePickerService;
class PreferenceServices;

// A settings export or import that could not be carried out.
class SettingsExportException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(SettingsExportException)
    // "SettingsExportException: " + message.
    QString toString() const override;
};

class InvalidExportFileException : public SettingsExportException
{
public:
    using SettingsExportException::SettingsExportException;
    ZORVAN_ERROR_KIND(InvalidExportFileException)
};

// The selected file is larger than any settings export.
class ExportFileTooLargeException : public InvalidExportFileException
{
public:
    ExportFileTooLargeException() : InvalidExportFileException(QStringLiteral("The selected file is too large")) {}
    ZORVAN_ERROR_KIND(ExportFileTooLargeException)
};

class NoUserSignedInException : public SettingsExportException
{
public:
    NoUserSignedInException() : SettingsExportException(QStringLiteral("No user is signed in")) {}
    ZORVAN_ERROR_KIND(NoUserSignedInException)
};

// The import succeeded. The caller brings the running application in line
// with the values it wrote: SettingsService::refreshActiveListenables, the
// locale, the theme, hidden libraries, keyboard shortcuts and library lists.
struct ImportResult
{
    // The file's keys it did not take (importedSettings' `skipped`), in the
    // file's order: keys this version does not know and values that do not fit.
    QStringList skipped;
};

// What an import of a file will change, for the user to see before it writes.
struct ImportPreview
{
    // The settings whose stored value the import changes, by key (without
    // a profile's prefix), in the file's order.
    QStringList changed;
    // Of those, the switches the file turns on that hand what plays, a
    // server's token or the user's presence to another program, or listen on
    // the network (outwardSwitches()).
    QStringList turnsOn;
    // The file's keys the import leaves out (ImportResult::skipped).
    QStringList skipped;
};

// Writes the portable settings and the active profile's library view state to
// a JSON file, and reads such a file back into the store. Owned by the
// AppContext; UI thread only.
class SettingsExportService
{
public:
    // The largest file an import reads, and the most entries its "prefs" may hold.
    static constexpr qint64 kMaxImportBytes = 5 * 1024 * 1024;
    static constexpr qint64 kMaxImportEntries = 10'000;

    SettingsExportService(PreferenceServices &preferences, FilePickerService &filePicker, i18n::LocaleSettings &locale);

    // The saved file's path; none when the user cancels.
    QCoro::Task<std::optional<QString>> exportToFile();
    // Asked before an import turns on any outward switch: true lets it.
    using TurnOnApproval = std::function<QCoro::Task<bool>(ImportPreview)>;

    // None when the user picks no file. Throws NoUserSignedInException without
    // an active profile, ExportFileTooLargeException for a file larger than an
    // export can be and InvalidExportFileException for a file that is not an
    // export. An outward switch the file turns on is imported only when
    // `approve` answers true; without it, such switches keep their values.
    QCoro::Task<std::optional<ImportResult>> importFromFile(TurnOnApproval approve = {});

    // The switches an import turns on only with the user's approval:
    // "use_external_player" (the next Play hands the stream, token and all,
    // to another program), "enable_companion_remote_server" (listens on the
    // network), "enable_discord_rpc" (hands what plays to Discord),
    // "auto_check_updates_on_startup" (asks a server at every start),
    // "enable_trakt_watched_sync" and each tracker's scrobbling (hand what is
    // watched to the tracker).
    static const QStringList &outwardSwitches();
    // What applying `map` to `store` would change (the checks of
    // applyImportMap; a file that fails them throws as it does).
    static ImportPreview previewImportMap(const Json &map, const PreferenceStore &store, const QString &userScope);

    static Json buildExportMap(const PreferenceStore &store, const QString &appVersion,
                               const std::optional<QString> &userScope, const QDateTime &exportedAt);
    // Validates every entry (formatVersion 1; at most kMaxImportEntries
    // prefs; each value of its key's type, without control characters,
    // brought within the key's limits or skipped and named in the result),
    // then writes them all as one batch with one durable write. When
    // that write fails the file and the store keep none of the import and the
    // write's error is rethrown.
    // `keep`: keys (without a profile's prefix) of the file left out.
    static QCoro::Task<ImportResult> applyImportMap(Json map, std::shared_ptr<PreferenceStore> store, QString userScope,
                                                    QStringList keep = {});

    // "zorvan-settings-YYYYMMDD.json" of the local date.
    static QString defaultFileName(const QDateTime &now);

private:
    PreferenceServices &m_preferences;
    FilePickerService &m_filePicker;
    i18n::LocaleSettings &m_locale;
};

} // namespace zorvan
