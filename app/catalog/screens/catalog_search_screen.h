#pragma once

#include "app/media/items/media_item.h"
#include "app/screens/debounced_media_search.h"
#include "app/utils/notify_sections.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan {

class CatalogSource;
class MediaCardEnvironment;
class MediaCardState;
struct MediaCardConfig;
class ScreenRoutes;

namespace i18n {
class Translations;
}

// What the catalogue search page reads and asks of the application: the
// texts, the cards' environment, whether the TV layout is on and the next
// frame. The application's is made over its context; tests give their own.
class CatalogSearchScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const i18n::Translations &texts() const = 0;
    virtual MediaCardEnvironment &cards() = 0;
    virtual bool isTvMode() const = 0;
    // Runs `action` after the next frame.
    virtual void afterNextFrame(std::function<void()> action) = 0;
};

// The result cards of the page, one row per result in the order the source
// gave them, list cards without the focus scale; a card is kept per global key
// while its item is shown, so a new search that still holds an item keeps its
// card (given the new item). Roles: "resultCard" (the MediaCardState), "globalKey".
class CatalogSearchResultsModel final : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalog search page")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { CardRole = Qt::UserRole + 1, GlobalKeyRole };

    using CardEnvironment = std::function<MediaCardEnvironment &()>;
    explicit CatalogSearchResultsModel(CardEnvironment cards, QObject *parent = nullptr);

    // Replaces the rows; cards of items no longer shown are released.
    void setItems(const QList<MediaItem> &items);
    MediaCardState *cardAt(int row) const;
    const QList<MediaItem> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    static MediaCardConfig configFor(const MediaItem &item);

    CardEnvironment m_cardEnvironment;
    QList<MediaItem> m_items;
    QHash<QString, MediaCardState *> m_cards;
};

// The search page of one catalogue source, pushed from the explore screen's
// TV toolbar: the field (focused once the first frame is drawn) and below it
// a progress indicator, the prompt naming the source, the failure, the empty
// message quoting the query, or the result cards. The debounce, the dropping
// of overtaken searches and the failure log line ("CatalogSearch: search
// failed") are the base's; performSearchQuery asks the source. Enter in the
// field searches at once (or moves into the results) only on TV; on the
// desktop the delayed search alone runs. CatalogSearchScreen.qml draws it.
// UI thread only.
class CatalogSearchScreenState : public DebouncedMediaSearch
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalog search route")
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    // "Search <source>": the page's title and the field's hint.
    Q_PROPERTY(QString title READ title CONSTANT)
    // The text of the prompt, failed or empty view; empty otherwise.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The glyph of that message; 0 otherwise.
    Q_PROPERTY(int messageIcon READ messageIcon NOTIFY messageIconChanged)
    Q_PROPERTY(zorvan::CatalogSearchResultsModel *results READ results CONSTANT)

public:
    // What shows below the field, the first that applies.
    enum class View { searching, prompt, failed, empty, results };
    Q_ENUM(View)

    static constexpr int promptIcon = 0xEF7A;
    static constexpr int failedIcon = 0xF8B6;
    static constexpr int emptyIcon = 0xEA76;

    CatalogSearchScreenState(CatalogSearchScreenEnvironment &environment, std::shared_ptr<CatalogSource> source,
                             QObject *parent = nullptr);
    ~CatalogSearchScreenState() override;

    // The page is shown: the field takes the focus after the first frame.
    void mount();
    // The page is gone: nothing reaches it afterwards.
    void unmount();
    bool isMounted() const { return m_mounted; }

    const std::shared_ptr<CatalogSource> &source() const { return m_source; }
    View view() const;
    QString title() const { return m_title; }
    QString message() const;
    int messageIcon() const;
    CatalogSearchResultsModel *results() { return &m_results; }

    // Down from the field: into the first result when there are results and
    // no search runs; true when it sent the focus there.
    Q_INVOKABLE bool navigateDownFromField();
    // Up from the first result, and the page's opening.
    Q_INVOKABLE void focusSearchField();
    // Enter in the field (also the TV text input's completion).
    Q_INVOKABLE void submit();

Q_SIGNALS:
    // The base's stateChanged() tells these when their values differ.
    void viewChanged();
    void messageChanged();
    void messageIconChanged();
    // The view puts the focus in the search field.
    void fieldFocusRequested();

protected:
    QCoro::Task<QList<MediaItem>> performSearchQuery(QString query) override;
    bool isSearchHostMounted() const override;

private:
    CatalogSearchScreenEnvironment &m_environment;
    std::shared_ptr<CatalogSource> m_source;
    QString m_title;
    QString m_prompt;
    QString m_failed;
    CatalogSearchResultsModel m_results;
    QList<MediaItem> m_shown; // the base's list the cards were made for
    bool m_mounted = false;
    bool m_unmounted = false;
    QVariantList viewSection() const { return {QVariant::fromValue(view())}; }
    QVariantList messageSection() const { return {message()}; }
    QVariantList messageIconSection() const { return {messageIcon()}; }
    NotifySections<CatalogSearchScreenState> m_sections{
            *this,
            {{&CatalogSearchScreenState::viewSection, &CatalogSearchScreenState::viewChanged},
             {&CatalogSearchScreenState::messageSection, &CatalogSearchScreenState::messageChanged},
             {&CatalogSearchScreenState::messageIconSection, &CatalogSearchScreenState::messageIconChanged}}};
};

// Registers the search page of one catalogue source
// (screen_route::catalogSearch, its argument the std::shared_ptr<CatalogSource>).
void registerCatalogSearchRoute(ScreenRoutes &routes);

} // namespace zorvan
