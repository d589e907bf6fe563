#pragma once

#include "app/services/preference_keys.h"
#include "app/services/preference_store.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// A settings export or import that could not be carried out.
class SettingsExportException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(SettingsExportException)
    // "SettingsExportException: " + message.
    QString toString() const override;
};

class InvalidExportFileException : public SettingsExportException {
public:
    using SettingsExportException::SettingsExportException;
    ZORVAN_ERROR_KIND(InvalidExportFileException)
};

class NoUserSignedInException : public SettingsExportException {
public:
    NoUserSignedInException() : SettingsExportException(QStringLiteral("No user is signed in")) {}
    ZORVAN_ERROR_KIND(NoUserSignedInException)
};

// The import succeeded. The caller brings the running application in line
// with the values it wrote: SettingsService::refreshActiveListenables, the
// locale, the theme, hidden libraries, keyboard shortcuts and library lists.
struct ImportResult {};

// Writes the portable settings and the active profile's library view state to
// a JSON file, and reads such a file back into the store. UI thread only.
class SettingsExportService {
public:
    // Writes one validated import entry to the store.
    using TypedWriter =
        std::function<QCoro::Task<void>(PreferenceStore &store, QString key, PrefStorageType type, Json value)>;

    // The saved file's path; none when the user cancels.
    static QCoro::Task<std::optional<QString>> exportToFile();
    // None when the user picks no file. Throws NoUserSignedInException without
    // an active profile and InvalidExportFileException for a file that is not
    // an export.
    static QCoro::Task<std::optional<ImportResult>> importFromFile();

    static Json buildExportMap(const PreferenceStore &store, const QString &appVersion,
                               const std::optional<QString> &userScope, const QDateTime &exportedAt);
    // Validates every entry, snapshots the keys it will change, writes them one
    // after another and restores the snapshots when a write fails (rethrowing
    // that write's error). `writer` replaces the store write (tests).
    static QCoro::Task<ImportResult> applyImportMap(Json map, std::shared_ptr<PreferenceStore> store, QString userScope,
                                                    TypedWriter writer = {});

    // The store write of one import entry: the value as its type ("double"
    // converted to a real), with the rules every write of the key keeps.
    static QCoro::Task<void> writeTyped(PreferenceStore &store, QString key, PrefStorageType type, Json value);

    // "quilby-settings-YYYYMMDD.json" of the local date.
    static QString defaultFileName(const QDateTime &now);
};

} // namespace zorvan
