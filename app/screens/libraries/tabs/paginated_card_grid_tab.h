#pragma once

#include "app/focus/focus_node.h"
#include "app/focus/grid_focus_nodes.h"
#include "app/focus/library_tab_focus.h"
#include "app/media/items/media_hub.h"
#include "app/media/loading/standard_paginated_view.h"
#include "app/screens/libraries/tabs/base_library_tab.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/cards/media_card.h"

#include <QQmlEngine>

#include <map>
#include <memory>

namespace zorvan {

// Where a key leaves a grid cell: another cell's index, or one of these.
enum GridCellTarget : int {
    // The key takes the default traversal.
    gridTargetNone = -1,
    // The screen's tab bar (the tab's back callback).
    gridTargetTabBar = -2,
    // The main screen's side rail.
    gridTargetSidebar = -3,
};

// The neighbours of cell `index` in a grid of `columns` columns and `total`
// cells: Up from the first row goes to the tab bar, Left from the first
// column to the side rail, Down from the last full row and Right from the
// last column or the last cell take the default traversal.
int gridUpTarget(int index, int columns);
int gridDownTarget(int index, int columns, int total);
int gridLeftTarget(int index, int columns);
int gridRightTarget(int index, int columns, int total);

// Square cards for music: a collection is a music collection when its kind is
// a music kind, or when it is a Plex item of a music library.
bool isMusicCollection(const MediaItem &item, const MediaLibrary &library);

// What the card of a collection or playlist cell shows and how it is laid
// out, from the layout settings: "view_mode" (grid unless list) and, on TV
// only, "tv_full_card_layout" (a full-bleed card, not for square cards).
MediaCardConfig gridCellCardConfig(MediaCardSubject subject, bool listMode, bool tvFullCardLayout, bool square);

// The state of a tab that shows a library's collections or playlists as a
// paged grid (or list) of cards: the first page loads with the tab, later
// pages as their first card is built. The tab reloads when the collections or
// playlists of any screen change. UI thread only.
template <typename T>
class PaginatedCardGridTabState : public LibraryTabFocusMixin<BaseLibraryTabState<T>>, public StandardPaginatedView<T>
{
    using Base = LibraryTabFocusMixin<BaseLibraryTabState<T>>;

public:
    PaginatedCardGridTabState(LibraryTabEnvironment &environment, BaseLibraryTab widget)
        : Base(environment, std::move(widget))
    {
        // A changed layout setting lays every card out again.
        if (MediaCardEnvironment *cards = environment.cardEnvironment()) {
            QObject::connect(cards, &MediaCardEnvironment::settingsChanged, this, [this] {
                m_cards.clear();
                this->markNeedsBuild();
            });
        }
    }

    virtual int pageSize() const = 0;
    int totalCount() const { return this->paginationTotalCount(); }

    QCoro::Task<> loadItems() override
    {
        const LifeGuard::Token life = this->screenLife().token();
        const QString subject = this->errorContext();
        const i18n::Translations *texts = &this->texts();
        typename StandardPaginatedView<T>::ErrorMessageBuilder errorText = [texts, subject](std::exception_ptr error) {
            return localizedLoadErrorMessage(*texts, error, QString(), subject);
        };
        typename StandardPaginatedView<T>::LoadedCallback onLoaded = [this, life](int, int) {
            if (life.alive())
                this->markItemsLoaded();
        };
        const int size = pageSize();
        co_await this->loadStandardPaginatedItems(errorText, onLoaded, size);
    }
    void focusFirstItem() override { Base::focusFirstItem(); }
    // The first cell, only with a total above 0.
    void focusContent() override
    {
        if (totalCount() > 0)
            Base::focusFirstItem();
    }

    // The cell's node: the first-item node for cell 0, else a grid node.
    FocusNode *cardFocusNode(int index)
    {
        return m_gridFocus.focusNodeForIndex(index, this->firstItemFocusNode(), QStringLiteral("paginated_grid_item"));
    }
    QQuickItem *cellAnchor(int index)
    {
        FocusNode *node = cardFocusNode(index);
        return node ? node->item() : nullptr;
    }
    // The page of a cell that is not loaded yet.
    void ensureCellLoaded(int index) { this->ensureIndexLoaded(index, pageSize()); }
    // Whether cell `index` is loaded; asks for its page when not.
    bool isCellLoaded(int index)
    {
        if (this->itemsByIndex().contains(index))
            return true;
        ensureCellLoaded(index);
        return false;
    }
    // The layout settings the grid follows.
    int gridDensity() const { return this->environment().libraryDensity(); }
    bool gridListMode() const { return this->environment().listViewMode(); }
    bool gridFullCardLayout() const
    {
        return this->environment().isTv() && this->environment().tvFullCardLayout() && !isSquareCell();
    }
    // The card of cell `index`, made once per item and kept while the item
    // stays; none while its page has not arrived or without a card
    // environment. It opens its collection or playlist as the other cards do.
    MediaCardState *cardForCell(int index)
    {
        MediaCardEnvironment *cards = this->environment().cardEnvironment();
        const auto found = this->itemsByIndex().find(index);
        if (!cards || found == this->itemsByIndex().end())
            return nullptr;
        const QString identity = cellIdentity(found->second);
        const auto memo = m_cards.find(index);
        if (memo != m_cards.end() && memo->second.identity == identity)
            return memo->second.card.get();
        QPointer<QObject> self(this);
        const bool tvFullCards = this->environment().isTv() && this->environment().tvFullCardLayout();
        MediaCardConfig config = gridCellCardConfig(found->second, gridListMode(), tvFullCards, isSquareCell());
        config.onListRefresh = [this, self] {
            if (self)
                this->refresh();
        };
        auto *card = new MediaCardState(*cards, std::move(config));
        QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
        std::shared_ptr<MediaCardState> kept(card, [](MediaCardState *dropped) { dropped->deleteLater(); });
        m_cards[index] = CellCard{identity, kept};
        return card;
    }

    // Focuses the cell (now when its node is placed, else after the frame),
    // the tab bar or the side rail.
    void focusGridTarget(int target)
    {
        if (target == gridTargetTabBar) {
            if (this->widget().onBack)
                this->widget().onBack();
            return;
        }
        if (target == gridTargetSidebar) {
            this->environment().focusSidebar();
            return;
        }
        if (target < 0 || target >= totalCount())
            return;
        FocusNode *node = cardFocusNode(target);
        if (node && node->item() && node->item()->parentItem()) {
            node->requestFocus();
            return;
        }
        this->afterFrame([this, target] {
            if (FocusNode *later = cardFocusNode(target))
                later->requestFocus();
        });
    }

protected:
    void dispose() override
    {
        this->disposePagination();
        m_gridFocus.disposeGridFocusNodes();
        Base::dispose();
    }
    void reloadForNewLibrary() override { runDetached(loadItems(), QStringLiteral("Library tab load failed")); }
    bool tabHasItems() const override { return totalCount() > 0; }
    bool isPaginationHostMounted() const override { return this->isMounted(); }
    void applyStandardViewState(StandardPaginatedViewState<T> state) override
    {
        if (!this->isMounted())
            return;
        this->setState([this, &state] {
            this->setItemsField(std::move(state.items));
            this->setLoadingField(state.isLoading);
            this->setErrorField(std::move(state.errorMessage));
        });
    }
    void onPaginationStateChanged() override { this->markNeedsBuild(); }
    // Whether the cells show square (music) cards.
    virtual bool isSquareCell() const = 0;

    GridFocusNodes m_gridFocus;

private:
    static QString cellIdentity(const MediaItem &item) { return item.globalKey(); }
    static QString cellIdentity(const MediaPlaylist &playlist) { return playlist.globalKey(); }

    struct CellCard
    {
        QString identity;
        std::shared_ptr<MediaCardState> card;
    };
    std::map<int, CellCard> m_cards;
};

using CollectionsTabBase = PaginatedCardGridTabState<MediaItem>;

// The collections of a library, 36 to a page.
class LibraryCollectionsTabState : public CollectionsTabBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the libraries screen")
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(bool squareCards READ squareCards NOTIFY squareCardsChanged)
    Q_PROPERTY(int density READ gridDensity NOTIFY densityChanged)
    Q_PROPERTY(bool listMode READ gridListMode NOTIFY listModeChanged)
    Q_PROPERTY(bool fullCardLayout READ gridFullCardLayout NOTIFY fullCardLayoutChanged)

public:
    static constexpr int collectionsPageSize = 36;

    LibraryCollectionsTabState(LibraryTabEnvironment &environment, BaseLibraryTab widget, QObject *parent = nullptr);
    ~LibraryCollectionsTabState() override;

    int pageSize() const override { return collectionsPageSize; }
    // At least one collection loaded and every loaded one is music.
    bool squareCards() const;
    QString errorContext() const override;
    QString emptyMessage() const override;
    IconGlyph emptyIconGlyph() const override;

    Q_INVOKABLE int cellUpTarget(int index, int columns) const { return gridUpTarget(index, columns); }
    Q_INVOKABLE int cellDownTarget(int index, int columns) const
    {
        return gridDownTarget(index, columns, totalCount());
    }
    Q_INVOKABLE int cellLeftTarget(int index, int columns) const { return gridLeftTarget(index, columns); }
    Q_INVOKABLE int cellRightTarget(int index, int columns) const
    {
        return gridRightTarget(index, columns, totalCount());
    }
    Q_INVOKABLE void navigateTo(int target) { focusGridTarget(target); }
    Q_INVOKABLE bool isLoadedAt(int index) { return isCellLoaded(index); }
    // The item carrying cell `index`'s focus node, which the cell places inside
    // itself.
    Q_INVOKABLE QQuickItem *cellFocusAnchor(int index) { return cellAnchor(index); }
    Q_INVOKABLE zorvan::MediaCardState *cardAt(int index) { return cardForCell(index); }

protected:
    bool isSquareCell() const override { return squareCards(); }
    QString firstItemDebugLabel() const override { return QStringLiteral("collections_first_item"); }
    std::optional<LibraryRefreshType> refreshStream() const override { return LibraryRefreshType::collections; }
    QCoro::Task<LibraryPage<MediaItem>> fetchPage(int start, int count, AbortController *abort) override;

Q_SIGNALS:
    // Each rebuild tells these when their values differ.
    void totalCountChanged();
    void squareCardsChanged();
    void densityChanged();
    void listModeChanged();
    void fullCardLayoutChanged();

private:
    QVariantList totalCountSection() const { return {totalCount()}; }
    QVariantList squareCardsSection() const { return {squareCards()}; }
    QVariantList densitySection() const { return {gridDensity()}; }
    QVariantList listModeSection() const { return {gridListMode()}; }
    QVariantList fullCardLayoutSection() const { return {gridFullCardLayout()}; }

    NotifySections<LibraryCollectionsTabState> m_sections{
            *this,
            {{&LibraryCollectionsTabState::totalCountSection, &LibraryCollectionsTabState::totalCountChanged},
             {&LibraryCollectionsTabState::squareCardsSection, &LibraryCollectionsTabState::squareCardsChanged},
             {&LibraryCollectionsTabState::densitySection, &LibraryCollectionsTabState::densityChanged},
             {&LibraryCollectionsTabState::listModeSection, &LibraryCollectionsTabState::listModeChanged},
             {&LibraryCollectionsTabState::fullCardLayoutSection, &LibraryCollectionsTabState::fullCardLayoutChanged}}};
};

using PlaylistsTabBase = PaginatedCardGridTabState<MediaPlaylist>;

// The playlists of the library's server (audio ones for a music library,
// video ones otherwise), 200 to a page.
class LibraryPlaylistsTabState : public PlaylistsTabBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the libraries screen")
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(bool squareCards READ squareCards NOTIFY squareCardsChanged)
    Q_PROPERTY(int density READ gridDensity NOTIFY densityChanged)
    Q_PROPERTY(bool listMode READ gridListMode NOTIFY listModeChanged)
    Q_PROPERTY(bool fullCardLayout READ gridFullCardLayout NOTIFY fullCardLayoutChanged)

public:
    static constexpr int playlistsPageSize = 200;

    LibraryPlaylistsTabState(LibraryTabEnvironment &environment, BaseLibraryTab widget, QObject *parent = nullptr);
    ~LibraryPlaylistsTabState() override;

    int pageSize() const override { return playlistsPageSize; }
    bool squareCards() const { return isMusicKind(library().kind); }
    // "audio" for a music library, else "video".
    QString playlistType() const;
    QString errorContext() const override;
    QString emptyMessage() const override;
    IconGlyph emptyIconGlyph() const override;

    Q_INVOKABLE int cellUpTarget(int index, int columns) const { return gridUpTarget(index, columns); }
    Q_INVOKABLE int cellDownTarget(int index, int columns) const
    {
        return gridDownTarget(index, columns, totalCount());
    }
    Q_INVOKABLE int cellLeftTarget(int index, int columns) const { return gridLeftTarget(index, columns); }
    Q_INVOKABLE int cellRightTarget(int index, int columns) const
    {
        return gridRightTarget(index, columns, totalCount());
    }
    Q_INVOKABLE void navigateTo(int target) { focusGridTarget(target); }
    Q_INVOKABLE bool isLoadedAt(int index) { return isCellLoaded(index); }
    // The item carrying cell `index`'s focus node, which the cell places inside
    // itself.
    Q_INVOKABLE QQuickItem *cellFocusAnchor(int index) { return cellAnchor(index); }
    Q_INVOKABLE zorvan::MediaCardState *cardAt(int index) { return cardForCell(index); }

protected:
    bool isSquareCell() const override { return squareCards(); }
    QString firstItemDebugLabel() const override { return QStringLiteral("playlists_first_item"); }
    std::optional<LibraryRefreshType> refreshStream() const override { return LibraryRefreshType::playlists; }
    QCoro::Task<LibraryPage<MediaPlaylist>> fetchPage(int start, int count, AbortController *abort) override;

Q_SIGNALS:
    // Each rebuild tells these when their values differ.
    void totalCountChanged();
    void squareCardsChanged();
    void densityChanged();
    void listModeChanged();
    void fullCardLayoutChanged();

private:
    QVariantList totalCountSection() const { return {totalCount()}; }
    QVariantList squareCardsSection() const { return {squareCards()}; }
    QVariantList densitySection() const { return {gridDensity()}; }
    QVariantList listModeSection() const { return {gridListMode()}; }
    QVariantList fullCardLayoutSection() const { return {gridFullCardLayout()}; }

    NotifySections<LibraryPlaylistsTabState> m_sections{
            *this,
            {{&LibraryPlaylistsTabState::totalCountSection, &LibraryPlaylistsTabState::totalCountChanged},
             {&LibraryPlaylistsTabState::squareCardsSection, &LibraryPlaylistsTabState::squareCardsChanged},
             {&LibraryPlaylistsTabState::densitySection, &LibraryPlaylistsTabState::densityChanged},
             {&LibraryPlaylistsTabState::listModeSection, &LibraryPlaylistsTabState::listModeChanged},
             {&LibraryPlaylistsTabState::fullCardLayoutSection, &LibraryPlaylistsTabState::fullCardLayoutChanged}}};
};

} // namespace zorvan
