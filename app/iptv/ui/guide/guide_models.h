#pragma once

// The list models the programme guide's QML reads: its channel rows, the pills
// of one row, the ruler's labels and the choices of its pickers.

#include "app/iptv/core/models/iptv_models.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

inline ChannelKey channelKeyOf(const Channel &channel)
{
    return ChannelKey{channel.playlistId, channel.id};
}

// The channels of the category shown, one row each, with their favourite
// mark and the colour their tile reported.
class GuideChannelRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the guide screen owns its rows")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { nameRole = Qt::UserRole + 1, numberRole, logoUrlRole, favoriteRole, colorRole, keyRole };

    explicit GuideChannelRows(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_channels.size());
    }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setChannels(QList<Channel> channels);
    void setFavorites(const QSet<ChannelKey> &keys);
    // The row colour, when it is not the one the channel's preset gives.
    void setColor(int row, QColor color);

    const QList<Channel> &channels() const { return m_channels; }
    const Channel *channelAt(int row) const;
    bool isFavorite(const ChannelKey &key) const { return m_favorites.contains(key); }
    // The colour the tile reported, else the channel's preset colour.
    QColor colorAt(int row) const;

Q_SIGNALS:
    void countChanged();
    void colorChanged(int row);

private:
    QList<Channel> m_channels;
    QSet<ChannelKey> m_favorites;
    QHash<ChannelKey, QColor> m_colors;
};

// The half-hour labels over the programme strip between the offset and the
// strip's right edge; `x` is each label's place on the whole axis.
class GuideRuler : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the guide screen owns its ruler")

public:
    enum Role { textRole = Qt::UserRole + 1, xRole };

    explicit GuideRuler(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_last - m_first); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{textRole, "label"}, {xRole, "labelX"}}; }

    // The labels of an area `width` wide whose left edge lies 4 points left
    // of the strip.
    void update(qint64 originMs, double offset, double pointsPerMinute, double width);

private:
    qint64 m_origin = 0;
    double m_step = 0;
    qint64 m_first = 0;
    qint64 m_last = 0; // one past
};

// The entries of a picker sheet: a title, an icon name and whether the entry
// is the current one.
class GuideChoices : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the guide screen fills its pickers")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The current choice's row (the sheet opens on it), or -1.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)

public:
    enum Role { titleRole = Qt::UserRole + 1, iconRole, selectedRole };
    struct Choice
    {
        QString title;
        QString icon; // empty for none
        bool selected = false;
        bool operator==(const Choice &) const = default;
    };

    explicit GuideChoices(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_choices.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setChoices(QList<Choice> choices);
    const QList<Choice> &choices() const { return m_choices; }
    int selectedIndex() const;

Q_SIGNALS:
    void countChanged();
    void selectedIndexChanged();

private:
    QList<Choice> m_choices;
};

} // namespace zorvan
