#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/core/catalog_relation_type.h"
#include "app/media/items/media_item.h"
#include "app/widgets/keyed_rows_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace zorvan {

// The library copies of a catalog entry on its detail page, one row per copy
// keyed by its global key. A row that stays through a merge keeps its place
// in the view (moved, not made afresh), so its delegate and focus anchor live
// on. Each delegate places its row's focus anchor inside itself
// (`focusAnchor.parent = row`).
class CatalogLibraryMatchModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalog item detail state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, SubtitleRole, BackendRole, FocusAnchorRole };

    struct Row
    {
        MediaItem item;
        // The library title, else the server name, else the backend's name.
        QString title;
        // The quality and, under a library title, the server name; empty for none.
        QString subtitle;
        QPointer<QQuickItem> focusAnchor;
    };

    explicit CatalogLibraryMatchModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

// The entry's external links, the streaming ones first, each with the focus
// anchor of its button. Made afresh whenever the shown entry's links are
// synced (their anchors are new then too).
class CatalogItemDetailLinkModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalog item detail state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int streamingCount READ streamingCount NOTIFY countChanged)
public:
    enum Role { LabelRole = Qt::UserRole + 1, UrlRole, StreamingRole, ButtonLabelRole, FocusAnchorRole };

    struct Row
    {
        CatalogLink link;
        // "Open on <label>".
        QString buttonLabel;
        QPointer<QQuickItem> focusAnchor;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    int streamingCount() const;

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

// The detail's relations, flattened group by group, each with the focus
// anchor of its tile. Made afresh when the detail arrives.
class CatalogItemDetailRelationModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalog item detail state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        RelationLabelRole = Qt::UserRole + 1,
        TitleRole,
        TitleLineRole,
        PosterUrlRole,
        AccessibleLabelRole,
        FocusAnchorRole
    };

    struct Row
    {
        CatalogItem item;
        CatalogRelationType type = CatalogRelationType::other;
        // "Prequel", "Sequel", ... ("Related" for other).
        QString relationLabel;
        QPointer<QQuickItem> focusAnchor;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

// The names of the tags the page shows as chips, in rank order: the spoilers
// only once revealed.
class CatalogItemDetailTagModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalog item detail state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_names.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{NameRole, "name"}}; }

    void setNames(QStringList names);
    const QStringList &names() const { return m_names; }
    int count() const { return int(m_names.size()); }

Q_SIGNALS:
    void countChanged();

private:
    QStringList m_names;
};

} // namespace zorvan
