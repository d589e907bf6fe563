#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/screens/catalog_item_detail_focus.h"
#include "app/catalog/screens/catalog_item_detail_models.h"
#include "app/catalog/screens/catalog_item_detail_sections.h"
#include "app/keys/key_event.h"
#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

namespace i18n {
class Translations;
}

class BrowseNavigation;
class CatalogSource;
class FocusNode;
class FrameScheduler;
class MediaCardEnvironment;
class UrlLauncher;

// What a catalog entry's detail page reads and asks of the application: the
// profile's catalog sources, the library matcher, the URL launcher and the
// page's own hosts (snack bar, request sheet, navigation). The application's
// is made over the session's providers by the page's navigation; tests record.
class CatalogItemDetailEnvironment
{
public:
    virtual ~CatalogItemDetailEnvironment() = default;

    virtual const i18n::Translations &texts() const = 0;
    // The connected sources in the provider's order.
    virtual QList<std::shared_ptr<CatalogSource>> connectedSources() const = 0;
    // The entry's own connected source when it keeps a watchlist (null when it
    // is connected without one), else the first watchlist source; null without.
    virtual std::shared_ptr<CatalogSource> watchlistSourceFor(const CatalogItem &entry) const = 0;
    // The Seerr source when a Seerr account is bound and its user may request
    // entries of `kind`; null otherwise.
    virtual std::shared_ptr<CatalogSource> requestSourceFor(MediaKind kind) const = 0;
    // The library copies of `item`, merged and ordered; may fail.
    virtual QCoro::Task<QList<MediaItem>> matchLibrary(CatalogItem item) = 0;
    virtual UrlLauncher &urlLauncher() = 0;
    // The frames of the page's window; none before it is shown.
    virtual FrameScheduler *frames() const = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
    // The request sheet of `source` (the one requestSourceFor gave) in the
    // page's sheet host; completes when it closes.
    virtual QCoro::Task<void> showRequestSheet(std::shared_ptr<CatalogSource> source, MediaKind kind, QString title,
                                               qint64 tmdbId) = 0;
    // The library item's own detail page; completes when it closes.
    virtual QCoro::Task<void> openLibraryItem(MediaItem item) = 0;
    // Another catalog entry's detail page over this one; completes when it
    // closes. Without a page for entries nothing opens.
    virtual QCoro::Task<void> openCatalogItem(CatalogItem item);
    // What the related row's cards read and the pages they open; without
    // them the row shows skeleton cards only.
    virtual MediaCardEnvironment *cards() const { return nullptr; }
    virtual BrowseNavigation *browseNavigation() const { return nullptr; }
    // An inner element already acted on the current Back press (once per press).
    virtual bool consumeHandledBack() = 0;
    // Pops the page.
    virtual void closePage() = 0;
};

// One catalog entry's detail page: it opens at once with what the entry
// carries, then in parallel asks the entry's own source for the full detail,
// finds the title's copies in the libraries (a second time when the detail
// knows ids the entry lacked, the answers unioned, the focused copy keeping
// the focus) and offers the watchlist toggle, a Seerr request and the
// trailer. Owns the focus anchors of its back button, spoiler button, link
// buttons, library rows and relation tiles. Loads still running when the
// page goes end quietly. UI thread only.
class CatalogItemDetailScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalog item navigation")
    Q_PROPERTY(DetailState detailState READ detailState NOTIFY detailChanged)
    Q_PROPERTY(QString title READ title NOTIFY detailChanged)
    Q_PROPERTY(LibraryState libraryState READ libraryState NOTIFY libraryMatchesChanged)
    Q_PROPERTY(zorvan::CatalogLibraryMatchModel *libraryMatches READ libraryMatches CONSTANT)
    Q_PROPERTY(zorvan::CatalogItemDetailLinkModel *links READ links CONSTANT)
    Q_PROPERTY(zorvan::CatalogItemDetailRelationModel *relations READ relations CONSTANT)
    // The action bar.
    Q_PROPERTY(bool hasActions READ hasActions NOTIFY actionSetChanged)
    Q_PROPERTY(bool hasWatchlistAction READ hasWatchlistAction NOTIFY actionSetChanged)
    Q_PROPERTY(bool onWatchlist READ onWatchlist NOTIFY watchlistStateChanged)
    Q_PROPERTY(QString watchlistLabel READ watchlistLabel NOTIFY watchlistStateChanged)
    Q_PROPERTY(bool watchlistBusy READ watchlistBusy NOTIFY watchlistStateChanged)
    Q_PROPERTY(bool canRequest READ canRequest NOTIFY actionSetChanged)
    Q_PROPERTY(bool hasTrailer READ hasTrailer NOTIFY actionSetChanged)
    // Tags.
    // The chips of the tags shown.
    Q_PROPERTY(zorvan::CatalogItemDetailTagModel *visibleTags READ visibleTags CONSTANT)
    Q_PROPERTY(bool hasTags READ hasTags NOTIFY tagsChanged)
    Q_PROPERTY(bool hasSpoilerReveal READ hasSpoilerReveal NOTIFY tagsChanged)
    // Focus anchors the page places inside its back and spoiler buttons.
    Q_PROPERTY(QQuickItem *backFocusAnchor READ backFocusAnchor CONSTANT)
    Q_PROPERTY(QQuickItem *spoilerFocusAnchor READ spoilerFocusAnchor CONSTANT)
    // Where each D-pad key goes between the page's bands.
    Q_PROPERTY(zorvan::CatalogItemDetailFocus *focusModel READ focus CONSTANT)
    // The cast strip, relation grid and related row.
    Q_PROPERTY(zorvan::CatalogItemDetailSections *lowerSections READ lowerSections CONSTANT)

public:
    enum class DetailState { notLoaded, loaded };
    Q_ENUM(DetailState)
    // checking: the first match resolution runs; notInLibrary: resolved empty.
    enum class LibraryState { checking, notInLibrary, inLibraries };
    Q_ENUM(LibraryState)

    // A relation of the detail, flattened.
    struct Relation
    {
        CatalogItem item;
        CatalogRelationType type = CatalogRelationType::other;
    };

    CatalogItemDetailScreenState(CatalogItem entry, CatalogItemDetailEnvironment &environment,
                                 QObject *parent = nullptr);
    ~CatalogItemDetailScreenState() override;

    // The page was inserted: syncs the entry's tags and links, starts the
    // match resolution and the detail load, picks the watchlist and request
    // sources, listens to the watchlist, and after the first frame asks the
    // action bar to focus its first action. Once.
    void start();

    const CatalogItem &entry() const { return m_entry; }
    CatalogItemDetailEnvironment &environment() const { return m_env; }
    CatalogItemDetailFocus *focus() const { return m_focus; }
    CatalogItemDetailSections *lowerSections() const { return m_sections; }
    // The detail item once loaded, else the entry.
    const CatalogItem &item() const { return m_detailItem ? *m_detailItem : m_entry; }
    DetailState detailState() const { return m_detailItem ? DetailState::loaded : DetailState::notLoaded; }
    QString title() const { return item().title; }
    // The connected source whose id is the entry's source; null when not connected.
    std::shared_ptr<CatalogSource> ownSource() const;

    // ---- the action bar ----
    const std::shared_ptr<CatalogSource> &watchlistSource() const { return m_watchlistSource; }
    const std::shared_ptr<CatalogSource> &requestSource() const { return m_requestSource; }
    // None while the watchlist source's snapshot is not loaded, or without one.
    std::optional<bool> isOnWatchlist() const;
    bool onWatchlist() const { return isOnWatchlist().value_or(false); }
    // "Remove from Watchlist" when on it, else "Add to Watchlist".
    QString watchlistLabel() const;
    bool watchlistBusy() const { return m_watchlistBusy; }
    bool hasWatchlistAction() const { return m_watchlistSource != nullptr; }
    // The trimmed trailer URL of the shown item is not empty.
    bool hasTrailer() const;
    // A request source and a TMDB id on the shown item.
    bool canRequest() const;
    bool hasActions() const { return hasWatchlistAction() || canRequest() || hasTrailer(); }

    // ---- the sections' data ----
    const QList<CatalogTag> &tags() const { return m_tags; }
    const QList<CatalogLink> &streamingLinks() const { return m_streamingLinks; }
    const QList<CatalogLink> &otherLinks() const { return m_otherLinks; }
    const std::optional<QList<CatalogCastMember>> &cast() const { return m_cast; }
    const std::optional<QList<CatalogItem>> &recommendations() const { return m_recommendations; }
    const QList<Relation> &relationRecords() const { return m_relations; }
    // None until the first resolution ends.
    const std::optional<QList<MediaItem>> &libraryMatchItems() const { return m_libraryMatches; }
    LibraryState libraryState() const;
    CatalogLibraryMatchModel *libraryMatches() const { return m_matchModel; }
    CatalogItemDetailLinkModel *links() const { return m_linkModel; }
    CatalogItemDetailRelationModel *relations() const { return m_relationModel; }
    CatalogItemDetailTagModel *visibleTags() const { return m_tagModel; }
    bool spoilerTagsRevealed() const { return m_spoilerTagsRevealed; }
    bool hasTags() const { return !m_tags.isEmpty(); }
    bool hasSpoilerTags() const;
    bool hasSpoilerReveal() const { return hasSpoilerTags() && !m_spoilerTagsRevealed; }
    // The names of the tags shown: the spoilers only once revealed.
    QStringList visibleTagNames() const;

    // ---- focus ----
    QQuickItem *backFocusAnchor() const;
    QQuickItem *spoilerFocusAnchor() const;
    FocusNode *backFocusNode() const;
    FocusNode *spoilerFocusNode() const;
    // One per link, streaming links first.
    QList<FocusNode *> linkFocusNodes() const;
    QList<FocusNode *> relationFocusNodes() const;
    // The library rows' nodes, in the rows' order.
    const QList<FocusNode *> &libraryMatchNodeOrder() const { return m_libraryMatchNodeOrder; }
    bool hasDetailActions() const { return hasSpoilerReveal() || !m_linkAnchors.empty(); }
    // The bands of the page as they are now.
    CatalogItemDetailFocus::Bands focusBands() const;
    // The focus node of a link, spoiler button, library row or relation
    // tile target; null for the others and out of range.
    FocusNode *focusNodeFor(const CatalogItemDetailFocus::Target &target) const;

    // ---- the page's intents ----
    // Adds or removes the shown item on the watchlist source; nothing while a
    // change runs; only loads the snapshot while membership is unknown.
    Q_INVOKABLE void toggleWatchlist();
    // The request sheet for the shown item; nothing without a request.
    Q_INVOKABLE void openRequestSheet();
    Q_INVOKABLE void openTrailer();
    // Opens an http or https address in the browser; anything else (no
    // scheme, file:, javascript:, an application's scheme) is logged as
    // invalid and nothing opens.
    Q_INVOKABLE void openExternalUrl(const QString &url);
    // The library copy of the row, on its own detail page.
    Q_INVOKABLE void openLibraryMatch(int row);
    // Shows the spoiler tags for the life of the page, then moves the focus
    // off the vanished button.
    Q_INVOKABLE void revealSpoilerTags();
    // A system back on TV with no sheet open.
    Q_INVOKABLE void handleSystemBack();

    // ---- labels ----
    // The library title, else the server name, else "Plex", "Jellyfin" or "Emby".
    static QString libraryMatchTitle(const MediaItem &item);
    // The display label of the copy's version with the greatest resolution
    // height (the first of equal ones); none without one.
    static std::optional<QString> libraryMatchQuality(const MediaItem &item, const i18n::Translations &texts);
    // The quality and, under a library title, the server name, joined with " • ".
    static QString libraryMatchSubtitle(const MediaItem &item, const i18n::Translations &texts);

Q_SIGNALS:
    void detailChanged();
    void libraryMatchesChanged();
    // Which actions the bar offers.
    void actionSetChanged();
    // The watchlist action: on, its label, busy.
    void watchlistStateChanged();
    // After any change of the actions.
    void actionsChanged();
    void tagsChanged();
    // The bands the page owns: the bar's first enabled action, the cast
    // strip, the related row (at its remembered card).
    void actionBarFocusRequested();
    void castFocusRequested();
    void relatedFocusRequested();
    // The page scrolls to its top (200 ms, ease-out).
    void scrollToTopRequested();
    // The page scrolls the focused anchor into view (alignment 0.3, 200 ms).
    void revealRequested(QQuickItem *anchor);
    // A focus move to `band` (a CatalogItemDetailFocus::Band) is about to
    // happen: the page brings the band's row into its list first, so that
    // its delegate exists. `index` is the element within the band.
    void focusBandRequested(int band, int index);

private:
    // The signals of the action sections that changed, then actionsChanged().
    void notifyActions();
    QVariantList actionSetSection() const { return {hasActions(), hasWatchlistAction(), canRequest(), hasTrailer()}; }
    QVariantList watchlistStateSection() const { return {onWatchlist(), watchlistLabel(), watchlistBusy()}; }
    void syncDetailCollections(const CatalogItem &item);
    void replaceRelationFocusNodes(int count);
    QCoro::Task<void> loadDetail();
    QCoro::Task<void> resolveMatches(CatalogItem item);
    void mergeMatches(const QList<MediaItem> &incoming);
    void onWatchlistChanged();
    QCoro::Task<void> runToggleWatchlist();
    KeyResult libraryMatchKey(FocusNode *node, const AppKeyEvent &event);
    void afterFrame(std::function<void()> work);
    // Keys of the link, spoiler and relation anchors go to the focus model.
    void bindAnchorKeys(QQuickItem *anchor, CatalogItemDetailFocus::Band band, int index);
    // An anchor's key: Select acts on its element, the arrows go to the focus model.
    KeyResult anchorKey(CatalogItemDetailFocus::Band band, int index, const AppKeyEvent &event);
    void activateAnchor(CatalogItemDetailFocus::Band band, int index);

    // Moves the focus to a target of the focus model.
    void moveFocusTo(const CatalogItemDetailFocus::Target &target);
    bool requestNodeFocus(FocusNode *node);

    CatalogItem m_entry;
    CatalogItemDetailEnvironment &m_env;
    bool m_started = false;

    std::unique_ptr<QQuickItem> m_backAnchor;
    std::unique_ptr<QQuickItem> m_spoilerAnchor;
    std::vector<std::unique_ptr<QQuickItem>> m_linkAnchors;
    std::vector<std::unique_ptr<QQuickItem>> m_relationAnchors;
    // The library rows' anchors by the copy's global key.
    std::map<QString, std::unique_ptr<QQuickItem>> m_matchAnchors;
    QList<FocusNode *> m_libraryMatchNodeOrder;

    QList<CatalogTag> m_tags;
    QList<CatalogLink> m_streamingLinks;
    QList<CatalogLink> m_otherLinks;
    bool m_spoilerTagsRevealed = false;

    std::shared_ptr<CatalogSource> m_watchlistSource;
    std::shared_ptr<CatalogSource> m_requestSource;
    QMetaObject::Connection m_watchlistListener;
    bool m_watchlistBusy = false;

    std::optional<CatalogItem> m_detailItem;
    std::optional<QList<MediaItem>> m_libraryMatches;
    std::optional<QList<CatalogCastMember>> m_cast;
    std::optional<QList<CatalogItem>> m_recommendations;
    QList<Relation> m_relations;

    CatalogLibraryMatchModel *m_matchModel;
    CatalogItemDetailLinkModel *m_linkModel;
    CatalogItemDetailRelationModel *m_relationModel;
    CatalogItemDetailTagModel *m_tagModel;
    CatalogItemDetailFocus *m_focus;
    CatalogItemDetailSections *m_sections;
    NotifySections<CatalogItemDetailScreenState> m_actionSections{
            *this,
            {{&CatalogItemDetailScreenState::actionSetSection, &CatalogItemDetailScreenState::actionSetChanged},
             {&CatalogItemDetailScreenState::watchlistStateSection,
              &CatalogItemDetailScreenState::watchlistStateChanged}}};
    LifeGuard m_life;
};

} // namespace zorvan
