#pragma once

#include <QString>

namespace zorvan {

// Owner-only permissions for the files and folders the application keeps.
// Modes are changed through a descriptor opened without following links, so a
// link planted at a path is never followed to its target.

// Takes group and other permissions off the regular file or folder at `path`.
// False when the path is missing, a link, or neither a file nor a folder.
bool restrictToOwner(const QString &path);

// Creates the folder `path` (its missing parents the usual way) with
// owner-only permissions, or restricts an existing one to its owner (a folder
// reached through a link the user made is used as it is). False when there is
// no folder at `path` afterwards.
bool ensurePrivateFolder(const QString &path);

// Makes `path` (whose parent folder exists and is this user's) a folder of
// this user's own with owner-only permissions: a link or any other file
// standing there is removed and the folder made anew; a folder that belongs to
// another user fails with FileSystemError, since nothing there may be trusted.
void ensureOwnPrivateFolder(const QString &path);

} // namespace zorvan
