#pragma once

#include <QString>
#include <QStringList>

namespace zorvan {
class AppPaths;
}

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

// How moveEntry brings an entry to its new place: a rename where both lie on
// one file system (a copy where they do not), or always a copy (what a move
// between two file systems does, for tests).
enum class MoveMethod { renameOrCopy, copy };

// Moves the file, link or folder `from` to `to` without losing or replacing
// anything: when nothing is at `to` it is renamed there (copied across file
// systems: each file is written to a hidden temporary file beside its target,
// flushed and renamed into place, and only then is the original removed); a
// folder at both places is merged entry by entry and then removed when that
// left it empty. An entry whose name is taken at `to` stays where it is, so
// does everything after a failed step. Returns false when anything stayed.
bool moveEntry(const QString &from, const QString &to, MoveMethod method = MoveMethod::renameOrCopy);

// The folders that an older layout kept in the config folder
// (AppPaths::supportDir) and that belong in the data folder
// (AppPaths::dataRoot): the downloads, their artwork and the IPTV database.
QStringList dataFoldersOfConfigFolder();

// Start-up step, after moveOlderDataFolders: moveEntry for each of
// dataFoldersOfConfigFolder() from the config folder to the data folder.
// A move that is done leaves nothing behind, so later starts find nothing to do.
void moveDataOutOfConfigFolder(const AppPaths &paths);

} // namespace zorvan::runner
