#pragma once

#include "app/utils/export.h"

#include <QString>

namespace zorvan {

// Where one application context keeps its files. Every file the system writes
// lives below these folders. A value: the composition root picks the
// platform's folders, tests a layout below a temporary folder. Each accessor
// creates its folder when it is missing, readable by its owner only (an
// existing one is made so).
class APP_EXPORT AppPaths
{
public:
    // The platform's folders (XDG data, config, cache, state, runtime and documents).
    static AppPaths standard();
    // Every folder below `dataRoot`: "support", "cache" (with "tmp"), "state/log", "run", "documents".
    explicit AppPaths(QString dataRoot);

    // The application's own folder inside one of the user's known folders (the
    // data, config, cache or runtime location): the one place its files live
    // there. The platform's dataRoot, supportDir and cacheDir are this folder of
    // their location, and the start-up move of an older layout targets exactly
    // it. Not created.
    static QString folderIn(const QString &knownFolder);

    // The application's data folder.
    QString dataRoot() const;
    // The support folder (preferences and similar).
    QString supportDir() const;
    // The cache folder (artwork and similar).
    QString cacheDir() const;
    // The folder for short-lived files: "tmp" in the cache folder, this
    // user's own (ensureOwnPrivateFolder; its FileSystemError when not).
    QString tempDir() const;
    // The log file's folder: "log" in the application's folder of the user's
    // state location ($XDG_STATE_HOME, else ~/.local/state).
    QString logDir() const;
    // The per-user folder for the running program's lock and socket (not
    // below dataRoot, so they never stand where an older layout's data moves).
    QString runtimeDir() const;
    // The user's documents folder (where older desktop builds kept their
    // database); empty when the platform gives none.
    QString documentsDir() const;

private:
    AppPaths() = default;
    // Empty for the platform's folders.
    QString m_root;
};

} // namespace zorvan
