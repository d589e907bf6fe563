#pragma once

#include "app/music/navigation/music_navigation.h"
#include "app/screens/lists/base_media_list_detail_screen.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class DownloadProviderActions;
class MediaServerClient;

// What the album and artist pages need beyond a list page's surroundings:
// the page as a music caller and the profile's downloads. The application's
// is made over the context for each page; tests give their own.
class MusicDetailEnvironment
{
public:
    virtual ~MusicDetailEnvironment() = default;
    // The page's caller of the music navigation (session service, TV flag,
    // clients, pages), made when asked.
    virtual MusicCaller musicCaller() = 0;
    // None without a downloads state.
    virtual DownloadProviderActions *downloads() = 0;
    // The background-download confirmation; it allows on this platform.
    virtual QCoro::Task<bool> confirmBackgroundDownload() = 0;
};

// The common part of the album and artist pages: one music item whose list
// (tracks, albums) loads with one fetch, its title and empty message, its
// cover and the play, shuffle and instant-mix actions. UI thread only.
class MusicListDetailScreen : public BaseMediaListDetailScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's opener")
    // The item's thumbnail on its server, for the image loader.
    Q_PROPERTY(QString serverId READ serverIdText CONSTANT)
    Q_PROPERTY(QString thumbPath READ thumbPathText CONSTANT)
    // The item's id, for the item menus shown inside the page.
    Q_PROPERTY(QString itemId READ itemId CONSTANT)

public:
    MusicListDetailScreen(DetailPageEnvironment &environment, MusicDetailEnvironment &music, MediaItem item,
                          QObject *parent = nullptr);

    const MediaItem &item() const { return m_item; }
    ListPageSubject subject() const override { return m_item; }
    QString title() const override { return m_item.displayTitle(); }
    QString emptyMessage() const override;
    // The standard load: fetchItems() behind the state row, then the first
    // entry takes the focus in keyboard mode. A failure shows its message
    // for the item's title.
    QCoro::Task<void> loadItems() override;
    QString serverIdText() const { return m_item.serverId().value_or(QString()); }
    QString thumbPathText() const { return m_item.thumbPath().value_or(QString()); }
    QString itemId() const { return m_item.id(); }

    // The client instant mix runs on: the item's server when it has a
    // client, else the first visible online one; none without either.
    std::shared_ptr<MediaServerClient> instantMixClient() const;
    QCoro::Task<void> playInstantMix();

protected:
    // The list of the item from its server; the client through
    // getMediaClientForMediaItem() ("No client available" without one).
    virtual QCoro::Task<QList<MediaItem>> fetchItems() = 0;
    // The loaded list was replaced.
    virtual void itemsReplaced() {}
    MusicDetailEnvironment &music() const { return m_music; }
    // Play, shuffle, instant mix (when a client exists), then `extra`.
    QList<DetailAppBarAction> musicAppBarActions(std::function<void()> play, std::function<void()> shuffle,
                                                 QList<DetailAppBarAction> extra = {}) const;

private:
    MusicDetailEnvironment &m_music;
    MediaItem m_item;
    LifeGuard m_loads; // the newest load of the items
};

} // namespace zorvan
