#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_kind.h"
#include "app/mixins/tab_hooks.h"
#include "app/screens/debounced_media_search.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {

class AbortController;
class FocusNode;
class MediaCardEnvironment;
class MediaServerClient;

namespace i18n {
class Translations;
}

// What the search screen reads and asks of the application: the servers it
// may search, the hidden libraries, the cross-server search, the clients, the
// library labels, the messages and the focus beside it. The application's is
// made over the context and the profile session; tests give a recording one.
class SearchScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const i18n::Translations &texts() const = 0;
    // The online servers that pass the visibility rule, in the manager's order.
    virtual QStringList visibleOnlineServerIds() const = 0;
    // More than one visible server: the cards name their server.
    virtual bool showsServerNames() const = 0;
    // Completes once the hidden libraries have loaded.
    virtual QCoro::Task<void> hiddenLibrariesLoaded() = 0;
    virtual QSet<QString> hiddenLibraryKeys() const = 0;
    virtual QCoro::Task<SearchAggregation> searchAcrossServers(QString query, AbortController *abort,
                                                               QSet<QString> hiddenLibraryKeys) = 0;
    virtual std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const = 0;
    // The library title for a card, only when its server has several libraries.
    virtual std::optional<QString> libraryLabelFor(const MediaItem &item) const = 0;
    virtual void showInfoSnackBar(const QString &text) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
    // Runs `action` after the next frame.
    virtual void afterNextFrame(std::function<void()> action) = 0;
    // The side navigation rail of the main screen takes the focus.
    virtual void focusSideRail() = 0;
    // The TV text input: dismiss it; focus the field without opening it.
    virtual void closeTextInput() {}
    virtual MediaCardEnvironment &cards() = 0;

Q_SIGNALS:
    // The hidden library keys changed.
    void hiddenLibrariesChanged();
};

// The search tab: one query searched on every visible online server at once,
// the pooled results ranked, narrowed by kind chips, shown as cards. The
// debounce, the generation checks and the field's text are the base's; the
// abort of a superseded run, the kinds, the hidden libraries and the messages
// are this screen's. SearchScreen.qml draws it. UI thread only.
class SearchScreenState : public DebouncedMediaSearch
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen's search tab")
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    // [{kind, label, selected}] in chip order, All first; empty under two kinds.
    Q_PROPERTY(zorvan::KeyedListModel *kindChips READ kindChipsModel CONSTANT)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY shownCountChanged)
    Q_PROPERTY(QString selectedKind READ selectedKindName NOTIFY selectedKindChanged)

public:
    // What the tab shows below the field, the first that applies: a search
    // runs, nothing was searched yet, the search failed, it found nothing, or
    // its results.
    enum class Body { searching, start, failed, noResults, results };
    Q_ENUM(Body)

    // The kinds that get a chip, in chip order.
    static const QList<MediaKind> &chipKindOrder();

    explicit SearchScreenState(SearchScreenEnvironment &environment, QObject *parent = nullptr);
    ~SearchScreenState() override;

    // Binds the hidden libraries; the view focuses the field after its first frame.
    void mount();
    void unmount();
    bool isMounted() const { return m_mounted; }

    Body body() const;
    QVariantList kindChips() const;
    KeyedListModel *kindChipsModel() const { return m_kindChipsModel; }
    std::optional<MediaKind> selectedKind() const { return m_selectedKind; }
    QString selectedKindName() const;
    const QList<MediaKind> &kindsPresent() const { return m_kindsPresent; }
    const QList<MediaItem> &candidates() const { return m_candidates; }
    const std::optional<QList<MediaItem>> &kindResults() const { return m_kindResults; }
    // The kind results when a kind is selected, else the results.
    const QList<MediaItem> &shownItems() const;
    int shownCount() const { return int(shownItems().size()); }
    AbortController *activeAbortController() const { return m_abort.data(); }
    std::optional<QString> pendingFocusQuery() const { return m_pendingFocusQuery; }

    // The card of a shown result, kept per global key while it is shown.
    Q_INVOKABLE zorvan::MediaCardState *cardAt(int index);
    // "" for All.
    Q_INVOKABLE void selectKindFilter(const QString &kind);
    void selectKind(std::optional<MediaKind> kind);
    // Enter in the field (also the TV keyboard's submit).
    Q_INVOKABLE void submit();
    // The field's Back: clears a text, else the side rail.
    Q_INVOKABLE void handleFieldBack();
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void focusSideRail() { m_environment.focusSideRail(); }
    // Down from the field: true when the focus moved into the chips or results.
    Q_INVOKABLE bool navigateDownFromField();
    // Up from the first result: the field, or the selected chip.
    Q_INVOKABLE void navigateUpFromFirstResult();
    // The focus anchor of a chip ("" for All), made on first use.
    Q_INVOKABLE QQuickItem *chipFocusAnchor(const QString &kind);

    // The main screen's hooks.
    void refresh();
    void fullRefresh();
    void focusSearchInput();
    void focusActiveTabIfReady() { focusSearchInput(); }
    void submitSearchQuery(const QString &query);
    // A card's refresh after an item action: the item fetched again in place.
    QCoro::Task<void> updateItem(MediaItem item);

Q_SIGNALS:
    // The base's stateChanged() tells these when their values differ.
    void bodyChanged();
    void kindChipsChanged();
    void shownCountChanged();
    void selectedKindChanged();
    // The view focuses the field (and keeps the TV keyboard closed when asked).
    void fieldFocusRequested(bool withoutOpening);
    // The view sets the field's text.
    void fieldTextRequested(const QString &text);

protected:
    QCoro::Task<QList<MediaItem>> performSearchQuery(QString query) override;
    void onSearchCompleted(const QString &query, const QList<MediaItem> &results) override;
    void onSearchError(std::exception_ptr error) override;
    void onSearchInvalidated() override;
    void onSearchCleared() override;
    bool isSearchHostMounted() const override;

private:
    QCoro::Task<void> bindHiddenLibraries();
    void onHiddenLibrariesChanged();
    void recomputeKindResults(const QString &query);
    void clearKindFilter();
    void clearPendingOutcome() { m_pendingOutcome.reset(); }
    FocusNode *chipNode(const QString &kind);
    void pruneCards();

    SearchScreenEnvironment &m_environment;
    bool m_mounted = false;
    bool m_unmounted = false;
    std::optional<QString> m_pendingFocusQuery;
    QPointer<AbortController> m_abort;
    std::optional<std::pair<QString, SearchAggregation>> m_pendingOutcome;
    std::optional<MediaKind> m_selectedKind;
    QList<MediaItem> m_candidates;
    QList<MediaKind> m_kindsPresent;
    std::optional<QList<MediaItem>> m_kindResults;
    std::map<QString, std::unique_ptr<QQuickItem>> m_chipAnchors;
    bool m_hiddenBound = false;
    QSet<QString> m_hiddenKeys;
    QHash<QString, MediaCardState *> m_cards;
    QVariantList bodySection() const { return {QVariant::fromValue(body())}; }
    QVariantList kindChipsSection() const { return {kindChips()}; }
    QVariantList shownCountSection() const { return {shownCount()}; }
    QVariantList selectedKindSection() const { return {selectedKindName()}; }
    NotifySections<SearchScreenState> m_sections{
            *this,
            {{&SearchScreenState::bodySection, &SearchScreenState::bodyChanged},
             {&SearchScreenState::kindChipsSection, &SearchScreenState::kindChipsChanged},
             {&SearchScreenState::shownCountSection, &SearchScreenState::shownCountChanged},
             {&SearchScreenState::selectedKindSection, &SearchScreenState::selectedKindChanged}}};
    LifeGuard m_life;
    KeyedListModel *m_kindChipsModel = nullptr;
};

} // namespace zorvan
