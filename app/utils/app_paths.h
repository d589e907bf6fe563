#pragma once

#include <QString>

namespace zorvan {

// Where the application keeps its files. Every file the system writes lives
// below dataRoot(); tests point it at a temporary folder with setDataRootOverride.
// Each folder is created (or kept) readable by its owner only.
class AppPaths {
public:
    // The application's data folder (XDG data location unless overridden).
    static QString dataRoot();
    // The application's support folder (preferences and similar); below dataRoot
    // when an override is set.
    static QString supportDir();
    // Cache folder (artwork and similar); below dataRoot when an override is set.
    static QString cacheDir();
    // Temporary folder for short-lived files.
    static QString tempDir();
    // The per-user folder for the running program's lock and socket (not
    // below dataRoot, so they never stand where an older layout's data moves).
    static QString runtimeDir();

    // The application's own folder inside one of the user's known folders (the
    // data, config or cache location): the one place its files live there.
    // dataRoot, supportDir and cacheDir are this folder of their location, and
    // the start-up move of an older layout targets exactly it. Not created.
    static QString folderIn(const QString &knownFolder);

    // Pass an empty text to go back to the platform's folders.
    static void setDataRootOverride(const QString &path);
    static bool hasOverride();
};

} // namespace zorvan
