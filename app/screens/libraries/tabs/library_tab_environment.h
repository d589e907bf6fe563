#pragma once

#include <QCoroTask>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace zorvan {

class BrowseNavigation;

class DeletionNotifier;
class FilterValueTitles;
class FolderTreeEnvironment;
class MediaCardEnvironment;
class MediaItem;
class PlexSectionBrowse;
class LibraryRefreshNotifier;
class ProviderExtensions;
class StorageService;
class WatchStateNotifier;
namespace i18n {
class Translations;
}

// What the library tabs read of the providers and services around them and
// what they ask of them: the texts, the client lookups, the input mode, the
// frames, the media events, the per-library view state and the browse
// settings. The libraries screen gives its tabs one over the context and the
// profile session; tests give them one of their own. UI thread only.
class LibraryTabEnvironment
{
public:
    virtual ~LibraryTabEnvironment() = default;

    virtual const i18n::Translations &texts() const = 0;
    virtual const ProviderExtensions &clients() const = 0;
    // Automatic focus moves happen only in keyboard (D-pad) input mode.
    virtual bool isKeyboardMode() const = 0;
    // Runs `callback` after the next frame has been drawn.
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;

    virtual WatchStateNotifier &watchStateNotifier() = 0;
    virtual DeletionNotifier &deletionNotifier() = 0;
    virtual LibraryRefreshNotifier &libraryRefreshNotifier() = 0;
    // The per-library view state; none while the store is not open.
    virtual std::shared_ptr<StorageService> storage() const = 0;

    // Form factor: phones and tablets use the browse options sheet instead of
    // the chips bar; phones get the alpha scroll handle.
    virtual bool isMobile() const = 0;
    virtual bool isPhone() const = 0;
    virtual bool isTv() const = 0;
    // The whole window's logical size.
    virtual QSizeF windowSize() const = 0;

    // Settings: "library_density" (1 to 5), "view_mode" (grid unless list),
    // "episode_poster_mode" as its index, "tv_full_card_layout",
    // "tv_corner_spotlight_backdrop".
    virtual int libraryDensity() const = 0;
    virtual bool listViewMode() const = 0;
    virtual int episodePosterMode() const = 0;
    virtual bool tvFullCardLayout() const = 0;
    virtual bool tvCornerSpotlightBackdrop() const = 0;

    // Moves the focus to the main screen's side rail.
    virtual void focusSidebar() = 0;

    // The Plex side of a server's client (first characters, filter values);
    // none when the server has no Plex client.
    virtual std::shared_ptr<PlexSectionBrowse> plexSectionBrowse(const QString &serverId) const = 0;
    // What the cards read and ask; none shows skeleton cards only.
    virtual MediaCardEnvironment *cardEnvironment() const { return nullptr; }
    // Where the filters sheets keep the titles of picked values; none: each
    // sheet keeps its own.
    virtual FilterValueTitles *filterValueTitles() const { return nullptr; }
    // What the folder tree of the "folders" grouping reads and asks; none
    // leaves that grouping without a tree.
    virtual FolderTreeEnvironment *folderTreeEnvironment() { return nullptr; }
    // What the hub rows open: their items and their full listings; none
    // leaves the rows' activation to their cards.
    virtual BrowseNavigation *browseNavigation() const { return nullptr; }
    // Shows the sheet page `page` (a QML file of the libraries screen, such
    // as "SortBottomSheet.qml") over the tabs, its `sheet` set to `state`;
    // completes once it has closed. Without a view it completes at once.
    virtual QCoro::Task<void> showSheet(QString page, QObject *state)
    {
        (void)page;
        (void)state;
        co_return;
    }
    // Pushes the page `page` onto the sheet shown last (shows it when none
    // is); completes once it has been popped or the sheet has closed.
    virtual QCoro::Task<void> pushSheet(QString page, QObject *state)
    {
        (void)page;
        (void)state;
        co_return;
    }
    // Pops the sheet's top page, back to the page below it.
    virtual void popSheet() {}
    // Swallows the select key's events until its next key-up: called before
    // a sheet opens, so the press that opened it does not act in it.
    virtual void suppressSelectUntilKeyUp() {}
    // Closes the sheet shown last, with every page pushed onto it.
    virtual void closeSheet() {}
    // Decodes the item's poster at the given logical size into the image
    // cache in the background; errors are ignored.
    virtual void precacheArtwork(const MediaItem &item, double width, double height)
    {
        (void)item;
        (void)width;
        (void)height;
    }
};

} // namespace zorvan
