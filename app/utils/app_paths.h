#pragma once

#include <QString>

namespace zorvan {

// Where one application context keeps its files. Every file the system writes
// lives below these folders. A value: the composition root picks the
// platform's folders, tests a layout below a temporary folder. Each accessor
// creates its folder when it is missing, readable by its owner only (an
// existing one is made so).
class AppPaths {
public:
    // The platform's folders (XDG data, config, cache and documents).
    static AppPaths standard();
    // Every folder below `dataRoot`: "support", "cache", "tmp", "documents".
    explicit AppPaths(QString dataRoot);

    // The application's data folder.
    QString dataRoot() const;
    // The support folder (preferences and similar).
    QString supportDir() const;
    // The cache folder (artwork and similar).
    QString cacheDir() const;
    // The folder for short-lived files.
    QString tempDir() const;
    // The user's documents folder (where older desktop builds kept their
    // database); empty when the platform gives none.
    QString documentsDir() const;

private:
    AppPaths() = default;
    // Empty for the platform's folders.
    QString m_root;
};

} // namespace zorvan
