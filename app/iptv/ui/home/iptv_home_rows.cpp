/*
 * Computes the home page's sizes and backs its channel rows and category tiles with list models.
 * The channel model stores channels, favourite keys and reported tile colours, but asks a callback
 * for the programme each time a role is read. Because of that, its owner has to call
 * programmesChanged() when the answers may differ. Setters signal only the roles that their change
 * can affect, and reset the model only for a different channel list.
 */
#include "app/iptv/ui/home/iptv_home_rows.h"

#include "app/iptv/core/guide/channel_color_math.h"
#include "app/iptv/ui/guide/programme_pill.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/utils/clock.h"

#include <algorithm>

namespace zorvan {

namespace IptvHomeLayout {

double cardWidth(double pageWidth)
{
    // A page 400 wide gives 248; one of 300 would give 186 and is raised to 200, and one of 700
    // would give 434 and is cut to 360.
    return std::clamp(pageWidth * 0.62, 200.0, 360.0);
}

double cardArtHeight(double pageWidth)
{
    return cardWidth(pageWidth) * 9.0 / 16.0;
}

int categoryColumns(double pageWidth)
{
    if (pageWidth >= 900)
        return 4;
    return pageWidth >= 600 ? 3 : 2;
}

double headerHeight(double topInset)
{
    // The fixed parts add up to 116, so an inset of 24 gives 140.
    return topInset + 8 + 44 + 16 + 48;
}

double pageWidth(double availableWidth, bool desktop)
{
    return desktop ? std::min(availableWidth, 1100.0) : availableWidth;
}

} // namespace IptvHomeLayout

namespace {

ChannelKey keyOf(const Channel &channel)
{
    // The playlist id is part of the key, so equal channel ids in two playlists keep separate
    // favourite marks and colours.
    return ChannelKey{channel.playlistId, channel.id};
}

} // namespace

int IptvHomeChannelModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_channels.size());
}

std::optional<Programme> IptvHomeChannelModel::programmeOf(int row) const
{
    // Before the callback is set, every row simply reads as having no programme.
    if (!m_now || row < 0 || row >= m_channels.size())
        return std::nullopt;
    return m_now(m_channels.at(row));
}

bool IptvHomeChannelModel::isFavorite(int row) const
{
    return row >= 0 && row < m_channels.size() && m_favoriteKeys.contains(keyOf(m_channels.at(row)));
}

QColor IptvHomeChannelModel::tileColor(int row) const
{
    return row >= 0 && row < m_channels.size() ? m_colors.value(keyOf(m_channels.at(row))) : QColor();
}

QVariant IptvHomeChannelModel::data(const QModelIndex &index, int role) const
{
    // This also rejects rows past the end, so the unchecked at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const Channel &channel = m_channels.at(row);
    switch (role) {
    case channelRole:
        return QVariant::fromValue(channel);
    case channelNameRole:
        return channel.name;
    case logoUrlRole:
        return channel.logoUrl.value_or(QString());
    case hasProgrammeRole:
        return programmeOf(row).has_value();
    case programmeRole: {
        const std::optional<Programme> programme = programmeOf(row);
        return programme ? QVariant::fromValue(*programme) : QVariant();
    }
    case programmeTitleRole: {
        const std::optional<Programme> programme = programmeOf(row);
        return programme ? programme->title : channel.name;
    }
    case progressRole: {
        const std::optional<Programme> programme = programmeOf(row);
        // The -1 keeps "no programme" apart from a programme that has just begun at 0. Unlike the
        // pill's progress, this one does not test whether the programme airs.
        return programme ? programme->progress(appClock().nowMs()) : -1.0;
    }
    case favoriteRole:
        return isFavorite(row);
    case colorRole:
        return tileColor(row);
    case pillFillRole:
    case pillProgressFillRole:
    case pillProgressRole:
    case pillAiringRole:
    case pillEyebrowRole:
    case pillTitleRole: {
        const std::optional<Programme> programme = programmeOf(row);
        // The pill refers to the channel and points into the local optional, so it must not
        // outlive this case. Each role builds its own pill with its own clock reading.
        const ProgrammePill pill{channel, programme ? &*programme : nullptr, pillBaseColor(row), appClock().nowMs()};
        switch (role) {
        case pillFillRole:
            return pill.fill();
        case pillProgressFillRole:
            return pill.progressFill();
        case pillProgressRole:
            return pill.progress();
        case pillAiringRole:
            return pill.airing();
        case pillEyebrowRole:
            return pill.eyebrow();
        default:
            return pill.title(m_texts ? m_texts() : iptvTexts(nullptr));
        }
    }
    default:
        return {};
    }
}

QColor IptvHomeChannelModel::pillBaseColor(int row) const
{
    const QColor reported = tileColor(row);
    if (reported.isValid())
        return reported;
    // fromRgba takes the alpha from the top byte, so the OR makes the colour opaque: 0x00336699
    // becomes 0xFF336699.
    return row >= 0 && row < m_channels.size()
            ? QColor::fromRgba(ChannelColorMath::fallback(m_channels.at(row).name) | 0xFF000000u)
            : QColor();
}

QHash<int, QByteArray> IptvHomeChannelModel::roleNames() const
{
    return {
            {channelRole, "channel"},
            {channelNameRole, "channelName"},
            {logoUrlRole, "logoUrl"},
            {hasProgrammeRole, "hasProgramme"},
            {programmeRole, "programme"},
            {programmeTitleRole, "programmeTitle"},
            {progressRole, "progress"},
            {favoriteRole, "favorite"},
            {colorRole, "tileColor"},
            {pillFillRole, "pillFill"},
            {pillProgressFillRole, "pillProgressFill"},
            {pillProgressRole, "pillProgress"},
            {pillAiringRole, "pillAiring"},
            {pillEyebrowRole, "pillEyebrow"},
            {pillTitleRole, "pillTitle"},
    };
}

void IptvHomeChannelModel::setChannels(const QList<Channel> &channels)
{
    // The same list avoids a reset, which would make views drop their delegates; only what depends
    // on the programme or the time is read again.
    if (channels == m_channels) {
        programmesChanged();
        return;
    }
    beginResetModel();
    m_channels = channels;
    endResetModel();
}

void IptvHomeChannelModel::setFavoriteKeys(const QSet<ChannelKey> &keys)
{
    if (keys == m_favoriteKeys)
        return;
    m_favoriteKeys = keys;
    // index(size - 1) needs at least one row, hence the check for an empty list.
    if (!m_channels.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_channels.size()) - 1), {favoriteRole});
}

void IptvHomeChannelModel::programmesChanged()
{
    // Name, logo, favourite and tile colour are left out because they do not depend on the
    // programme. A role added to data() that does must be listed here, or views keep its old
    // value.
    if (!m_channels.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_channels.size()) - 1),
                           {hasProgrammeRole, programmeRole, programmeTitleRole, progressRole, pillFillRole,
                            pillProgressFillRole, pillProgressRole, pillAiringRole, pillEyebrowRole, pillTitleRole});
}

void IptvHomeChannelModel::setTileColor(int row, const QColor &color)
{
    if (row < 0 || row >= m_channels.size())
        return;
    // Colours are held by channel and not by row, so they survive a reset or a new order, and a
    // channel that leaves and returns has its colour at once.
    const ChannelKey key = keyOf(m_channels.at(row));
    const auto held = m_colors.constFind(key);
    // The lookup tells "never reported" from "reported as invalid". Dropping an equal colour also
    // keeps a tile that reports again on each change from looping.
    if (held != m_colors.constEnd() && *held == color)
        return;
    m_colors.insert(key, color);
    // The pill fills are derived from the tile colour, so they change with it; the pill's texts
    // and progress do not.
    Q_EMIT dataChanged(index(row), index(row), {colorRole, pillFillRole, pillProgressFillRole});
}

int IptvCategoryTileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant IptvCategoryTileModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Tile &tile = m_tiles.at(index.row());
    switch (role) {
    case labelRole:
        return tile.label;
    case keyRole:
        return tile.category.key();
    default:
        return {};
    }
}

QHash<int, QByteArray> IptvCategoryTileModel::roleNames() const
{
    return {{labelRole, "label"}, {keyRole, "categoryKey"}};
}

void IptvCategoryTileModel::setCategories(const i18n::Translations &texts,
                                          const std::optional<QList<ChannelCategory>> &categories)
{
    QList<Tile> tiles;
    // No value leaves the model empty and not loaded, while an empty list still gives the
    // Favorites tile and counts as loaded.
    if (categories) {
        // The label is resolved now and stored as text, so a change of language shows only after
        // another call.
        tiles.append(Tile{GuideCategory::favorites().label(texts, {}), GuideCategory::favorites()});
        for (const ChannelCategory &category : *categories)
            tiles.append(Tile{category.name, GuideCategory::provider(category.id)});
    }
    beginResetModel();
    m_tiles = std::move(tiles);
    endResetModel();
    // Signalled after the reset, so that a handler of loadedChanged already finds the new rows.
    if (m_loaded != categories.has_value()) {
        m_loaded = categories.has_value();
        Q_EMIT loadedChanged();
    }
}

GuideCategory IptvCategoryTileModel::categoryAt(int row) const
{
    // A row out of range answers with the favourites instead of failing, so callers that must
    // ignore such a row check it first.
    return row >= 0 && row < m_tiles.size() ? m_tiles.at(row).category : GuideCategory::favorites();
}

} // namespace zorvan
