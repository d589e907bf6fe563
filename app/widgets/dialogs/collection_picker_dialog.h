#pragma once

#include "app/media/loading/library_query.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/keyed_list_model.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

class AbortController;
class MediaServerClient;

// One entry of a picker, as its row shows it and its filter matches it.
struct PickerEntry
{
    QString id;
    // What the filter matches (lower-cased), and the row's title.
    QString label;
    std::optional<QString> subtitle;
    int icon = 0;
    // A disabled row is listed but cannot be chosen.
    bool enabled = true;
};

// One picker over a server list: its texts and how a page of it is fetched.
struct PickerDialogConfig
{
    QString title;
    QString filterHint;
    // Shown when everything is loaded and nothing matches.
    QString emptyMessage;
    std::function<QCoro::Task<LibraryPage<PickerEntry>>(int offset, int limit, AbortController *abort)> fetchPage;
};

// The result a picker closes with when "Create new" is chosen.
inline constexpr auto kPickerCreateNew = u"_create_new";

// The state of a picker dialog (PickerDialog.qml): it pages the list from the
// server (100 a page) into `loaded`, filters the loaded entries by the typed
// text, loads on by itself while a filter is set (and when the list scrolls
// near its end, or its end row is built), always offers "Create new" first and
// places the first focus. Its rows are "Create new", one per matching entry,
// then the footer while there is one (an error to retry, the empty message or
// a spinner). Every request shares one abort token, aborted when the state
// goes (`dispose`): a request still running then ends silently.
class PickerDialogScaffoldState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the picker dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString filterHint READ filterHint CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(zorvan::KeyedListModel *rows READ rows CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *filterController READ filterController CONSTANT)
    Q_PROPERTY(bool filterVisible READ filterVisible NOTIFY filterVisibleChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    static constexpr int kPageSize = 100;
    // From this many loaded entries on, the filter field is shown and takes the first focus.
    static constexpr int kFilterThreshold = 10;
    // How close to the end of the list a scroll loads the next page.
    static constexpr double kLoadMoreExtent = 240;

    enum class Footer { none, error, empty, spinner };
    Q_ENUM(Footer)
    // A row of the list: the "Create new" row, an entry, or the end row.
    enum class RowKind { create, entry, footer };
    Q_ENUM(RowKind)
    // Where the first focus goes: the filter field or the "Create new" row.
    enum class FirstFocus { filter, firstItem };
    Q_ENUM(FirstFocus)

    // Runs a step after the next frame (the first focus, a load asked for by the end row).
    using AfterNextFrame = std::function<void(std::function<void()>)>;

    // `texts` must outlive the state.
    PickerDialogScaffoldState(const i18n::Translations &texts, PickerDialogConfig config, AfterNextFrame afterNextFrame,
                              QObject *parent = nullptr);
    ~PickerDialogScaffoldState() override;

    QString title() const { return m_config.title; }
    QString filterHint() const { return m_config.filterHint; }
    QString cancelText() const { return m_cancelText; }
    KeyedListModel *rows() { return &m_rows; }
    TextEditingController *filterController() { return &m_filter; }
    bool filterVisible() const { return m_loaded.size() >= kFilterThreshold; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<int> totalCount() const { return m_totalCount; }
    const QList<PickerEntry> &loaded() const { return m_loaded; }
    const QList<PickerEntry> &filtered() const { return m_filtered; }
    bool isEverythingLoaded() const { return m_totalCount && m_loaded.size() >= *m_totalCount; }
    Footer footer() const;
    bool isDisposed() const { return m_disposed; }

    // Starts the first page (called once the dialog is shown).
    void start();
    // Loads the next page, and page after page while a filter is set, unless a
    // load runs or everything is loaded.
    Q_INVOKABLE void loadNextPage();
    // The list scrolled: `pixels` from its top, `maxExtent` the furthest it can scroll.
    Q_INVOKABLE void handleScroll(double pixels, double maxExtent);
    // The end row of the list was built (true) or released (false): while it
    // is built and shows the spinner with no load running, the next page
    // loads after the frame, so reaching the end loads more without a scroll.
    Q_INVOKABLE void setFooterBuilt(bool built);
    // The result for the row of `key`: an entry's id, "_create_new", or none
    // for the footer or a disabled entry.
    Q_INVOKABLE QVariant resultForRow(const QString &key) const;
    // Aborts the request in flight; nothing changes afterwards.
    void dispose();

Q_SIGNALS:
    // Each rebuild of the rows tells these when their values differ.
    void filterVisibleChanged();
    void loadingChanged();
    // The first focus goes to `target`.
    void focusRequested(zorvan::PickerDialogScaffoldState::FirstFocus target);

private:
    QCoro::Task<void> runLoad();
    void applyFilter();
    void filterTextChanged();
    void rebuildRows();
    void requestInitialFocus();
    void loadFromFooterAfterFrame();

    const i18n::Translations &m_texts;
    PickerDialogConfig m_config;
    AfterNextFrame m_afterNextFrame;
    QString m_cancelText;
    KeyedListModel m_rows;
    TextEditingController m_filter;
    QString m_filterText;
    std::unique_ptr<AbortController> m_abort;
    QList<PickerEntry> m_loaded;
    QList<PickerEntry> m_filtered;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<int> m_totalCount;
    bool m_initialFocusDone = false;
    bool m_footerBuilt = false;
    bool m_disposed = false;
    QVariantList filterVisibleSection() const { return {filterVisible()}; }
    QVariantList loadingSection() const { return {isLoading()}; }
    NotifySections<PickerDialogScaffoldState> m_sections{
            *this,
            {{&PickerDialogScaffoldState::filterVisibleSection, &PickerDialogScaffoldState::filterVisibleChanged},
             {&PickerDialogScaffoldState::loadingSection, &PickerDialogScaffoldState::loadingChanged}}};
    LifeGuard m_life;
};

// The picker over the collections of one library of `client`'s server
// ("Select Collection"); rows show the collection's title and its item count.
PickerDialogConfig collectionSelectionDialog(const i18n::Translations &texts, std::shared_ptr<MediaServerClient> client,
                                             QString libraryId);
// The picker over the server's regular video playlists ("Select Playlist");
// a smart playlist is listed with its own icon but cannot be chosen.
PickerDialogConfig playlistSelectionDialog(const i18n::Translations &texts, std::shared_ptr<MediaServerClient> client);

// Shows a picker as a modal dialog on the navigator nearest `context`: the
// chosen entry's id, "_create_new", or none when cancelled (Cancel, Back).
QCoro::Task<std::optional<QString>> showPickerDialog(QQuickItem *context, const i18n::Translations &texts,
                                                     PickerDialogConfig config);

} // namespace zorvan
