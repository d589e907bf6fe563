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
{};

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
    // None when the user picks no file. Throws NoUserSignedInException without
    // an active profile and InvalidExportFileException for a file that is not
    // an export.
    QCoro::Task<std::optional<ImportResult>> importFromFile();

    static Json buildExportMap(const PreferenceStore &store, const QString &appVersion,
                               const std::optional<QString> &userScope, const QDateTime &exportedAt);
    // Validates every entry (formatVersion 1; at most kMaxImportEntries
    // prefs; each value of its key's type, brought within the key's limits or
    // skipped), then writes them all as one batch with one durable write. When
    // that write fails the file and the store keep none of the import and the
    // write's error is rethrown.
    static QCoro::Task<ImportResult> applyImportMap(Json map, std::shared_ptr<PreferenceStore> store,
                                                    QString userScope);

    // "quilby-settings-YYYYMMDD.json" of the local date.
    static QString defaultFileName(const QDateTime &now);

private:
    PreferenceServices &m_preferences;
    FilePickerService &m_filePicker;
    i18n::LocaleSettings &m_locale;
};

} // namespace zorvan
