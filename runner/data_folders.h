#pragma once

#include <QString>
#include <QStringList>

namespace zorvan::runner {

// Moves the per-user data of the older layout, "<folder>/com.vexo212/Zorvan",
// to the application's own folder there (AppPaths::folderIn, where the
// application reads it) when the old folder exists and nothing at all is at the
// new place; then removes "<folder>/com.vexo212" if that left it empty.
// Nothing is merged, replaced or copied, and no failure is reported.
void moveOlderDataFolder(const QString &knownFolder);

// The user's config folder (roaming data) and data folder (local data), in
// that order; a folder the system does not give is left out.
QStringList knownDataFolders();

// Start-up step: moveOlderDataFolder for each of knownDataFolders().
void moveOlderDataFolders();

} // namespace zorvan::runner
