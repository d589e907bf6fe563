#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The platform's document-tree storage (persisted tree grants, root
// resolution, child lookup, deletion). This platform has none: every
// operation answers as for a tree that holds nothing and grants nothing.
namespace zorvan {

// A document of a tree: its URI.
struct SafDocument
{
    QString uri;
};

// Held by the download engine.
class SafStorageService
{
public:
    // The tree URIs with a persisted grant: none.
    QStringList getPersistedPermissionUris() const { return {}; }
    // The persisted tree root covering `uri`: none.
    std::optional<QString> resolvePersistedPermissionUri(const QString &uri) const;
    // Gives up the grant of a tree root: nothing is held, so done.
    bool releasePersistedPermission(const QString &treeUri) const;
    // The document at `components` below a tree root: none.
    std::optional<SafDocument> getChild(const QString &treeUri, const QStringList &components) const;
    // Deletes a document: nothing is deleted.
    bool deleteDocument(const QString &uri) const;
    // Whether a document exists: never.
    bool exists(const QString &uri) const;
};

} // namespace zorvan
