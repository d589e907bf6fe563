#pragma once

#include "app/iptv/core/guide/guide_category.h"
#include "app/iptv/core/models/iptv_models.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The programme on air now on a channel, or none (the home's now-playing
// tracker).
using NowOnChannel = std::function<std::optional<Programme>(const Channel &)>;

// The sizes of the home page that follow from its content width.
namespace IptvHomeLayout {
// A continue-watching card: 62 % of the width, within 200..360.
double cardWidth(double pageWidth);
// Its art block: 16:9 of the card.
double cardArtHeight(double pageWidth);
// Category tiles per line: 4 from 900, 3 from 600, else 2.
int categoryColumns(double pageWidth);
// The floating header over the list: inset + 8 + pill 44 + 16 + search bar 48.
double headerHeight(double topInset);
// What the page lays out for: on the desktop at most 1100 wide.
double pageWidth(double availableWidth, bool desktop);
} // namespace IptvHomeLayout

// A row of channels of the home: the continue-watching cards or the "TV
// Guide" rows, each with the programme on now.
class IptvHomeChannelModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by IptvHomeScreenState")

public:
    enum Role {
        channelRole = Qt::UserRole + 1, // the Channel, for its art tile
        channelNameRole,
        logoUrlRole,
        hasProgrammeRole,
        programmeRole, // the Programme on now, or nothing
        programmeTitleRole, // its title, or the channel's name without one
        progressRole, // its elapsed share now, -1 without one
        favoriteRole,
        colorRole, // the colour the row's tile reported, invalid until then
        // The programme strip of a "TV Guide" row, in the tile's colour (the
        // channel's preset colour until the tile reported one).
        pillFillRole,
        pillProgressFillRole,
        pillProgressRole,
        pillAiringRole,
        pillEyebrowRole,
        pillTitleRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setNowOnChannel(NowOnChannel now) { m_now = std::move(now); }
    // Where the texts come from; none: the base table.
    void setTexts(std::function<const i18n::Translations &()> texts) { m_texts = std::move(texts); }
    // Shows these channels: the same ones again only read their rows anew.
    void setChannels(const QList<Channel> &channels);
    void setFavoriteKeys(const QSet<ChannelKey> &keys);
    // The programmes on air changed.
    void programmesChanged();
    // The tile of `row` reported its colour; the row reads anew only when it differs.
    Q_INVOKABLE void setTileColor(int row, const QColor &color);

    const QList<Channel> &channels() const { return m_channels; }
    std::optional<Programme> programmeOf(int row) const;
    bool isFavorite(int row) const;
    QColor tileColor(int row) const;
    // The reported tile colour, else the channel's preset one.
    QColor pillBaseColor(int row) const;

private:
    QList<Channel> m_channels;
    QSet<ChannelKey> m_favoriteKeys;
    QHash<ChannelKey, QColor> m_colors;
    NowOnChannel m_now;
    std::function<const i18n::Translations &()> m_texts;
};

// The category tiles: "Favorites", then the playlist's categories in the
// engine's order.
class IptvCategoryTileModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by IptvHomeScreenState")
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    enum Role { labelRole = Qt::UserRole + 1, keyRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // None until the playlist's categories first arrive.
    void setCategories(const i18n::Translations &texts, const std::optional<QList<ChannelCategory>> &categories);
    bool loaded() const { return m_loaded; }
    GuideCategory categoryAt(int row) const;

Q_SIGNALS:
    void loadedChanged();

private:
    struct Tile
    {
        QString label;
        GuideCategory category;
    };
    QList<Tile> m_tiles;
    bool m_loaded = false;
};

} // namespace zorvan
