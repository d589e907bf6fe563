/*
 * Runs the sheet or dialog in which libraries are reordered, hidden, shown again and acted on
 * through a menu. showLibraryManagementSheet gives a LibraryManagementSheetState closures over the
 * providers and keeps that state alive until the page is closed. The state works on its own copy
 * of the list, offers it to QML as rows and reports changes back through the closures. A menu
 * choice goes to handleLibraryMenuAction, which asks for confirmation, builds the operation, runs
 * it and reports through a LibraryActionEnvironment. Pages, providers and the opener may go away
 * meanwhile, so guarded pointers are tested before use.
 */
#include "app/widgets/sheets/library_management_sheet.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/followed_rows.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/menus/app_menu.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/snack_bar.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

namespace {

constexpr IconGlyph scanIcon{0xE627};
constexpr IconGlyph analyzeIcon{0xE8B6};
constexpr IconGlyph refreshIcon{0xE5D5};
constexpr IconGlyph trashIcon{0xE872};

// The messages of one action, fetched before it runs. The failure text is a function because the
// error it names is not known until then.
struct ActionTexts
{
    QString progress;
    QString success;
    std::function<QString(const QString &)> failure;
};

// The ids are the ones that libraryMenuItems gives out and libraryActionOperation understands; a
// new action needs an entry in all three. The failure functions hold pointers into the
// translations, so those must outlive the returned value.
std::optional<ActionTexts> actionTexts(const i18n::Translations &texts, const QString &id, const QString &title)
{
    const auto *messages = texts.messages();
    const auto *libraries = texts.libraries();
    if (id == u"scan")
        return ActionTexts{messages->libraryScanning({.title = title}), messages->libraryScanStarted({.title = title}),
                           [messages](const QString &e) { return messages->libraryScanFailed({.error = e}); }};
    if (id == u"analyze")
        return ActionTexts{libraries->analyzing({.title = title}), libraries->analysisStarted({.title = title}),
                           [libraries](const QString &e) { return libraries->failedToAnalyze({.error = e}); }};
    if (id == u"refresh")
        return ActionTexts{messages->metadataRefreshing({.title = title}),
                           messages->metadataRefreshStarted({.title = title}),
                           [messages](const QString &e) { return messages->metadataRefreshFailed({.error = e}); }};
    if (id == u"empty_trash")
        return ActionTexts{libraries->emptyingTrash({.title = title}), libraries->trashEmptied({.title = title}),
                           [libraries](const QString &e) { return libraries->failedToEmptyTrash({.error = e}); }};
    return std::nullopt;
}

// The failure's own text, without the name of its kind.
QString failureText(const std::exception_ptr &failure)
{
    QString text;
    // An Error supplies its message alone. For other exceptions there is no such message, and the
    // text is made from the exception itself. Both ways pass through displaySafeErrorText before
    // they are shown.
    if (!visitError<Error>(failure, [&text](const Error &error) { text = error.message(); }))
        return displaySafeErrorText(failure);
    return displaySafeErrorText(text);
}

} // namespace

// The menu offered for a library, also used by handleLibraryMenuAction to check a chosen id, so
// what is not offered cannot be run.
QList<ContextMenuItem> libraryMenuItems(const i18n::Translations &texts, const MediaLibrary &library)
{
    const auto *libraries = texts.libraries();
    const QString title = library.name;
    const ContextMenuItem refresh{.id = QStringLiteral("refresh"),
                                  .icon = refreshIcon,
                                  .label = libraries->refreshMetadata(),
                                  .confirmTitle = libraries->refreshMetadata(),
                                  .confirmMessage = libraries->refreshMetadataConfirm({.title = title}),
                                  .destructive = true};
    // Libraries of other backends have the metadata refresh as their one action. The rest work
    // through the Plex client, as libraryActionOperation shows.
    if (library.backend != MediaBackend::plex)
        return {refresh};
    return {
            {.id = QStringLiteral("scan"),
             .icon = scanIcon,
             .label = libraries->scanLibraryFiles(),
             .confirmTitle = libraries->scanLibrary(),
             .confirmMessage = libraries->scanLibraryConfirm({.title = title})},
            {.id = QStringLiteral("analyze"),
             .icon = analyzeIcon,
             .label = libraries->analyze(),
             .confirmTitle = libraries->analyzeLibrary(),
             .confirmMessage = libraries->analyzeLibraryConfirm({.title = title})},
            refresh,
            {.id = QStringLiteral("empty_trash"),
             .icon = trashIcon,
             .label = libraries->emptyTrash(),
             .confirmTitle = libraries->emptyTrash(),
             .confirmMessage = libraries->emptyTrashConfirm({.title = title}),
             .destructive = true},
    };
}

// The id and the library are taken by value because the coroutine outlives the calling expression.
// The environment is a reference and must stay alive until the task ends; openLibraryMenu ensures
// this with its shared pointer.
QCoro::Task<void> handleLibraryMenuAction(LibraryActionEnvironment &environment, QString actionId, MediaLibrary library)
{
    const QList<ContextMenuItem> entries = libraryMenuItems(environment.texts(), library);
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&actionId](const ContextMenuItem &e) { return e.id == actionId; });
    // Ends quietly for an id that this library does not offer, for example "scan" on a library
    // that is not from Plex.
    if (entry == entries.end())
        co_return;
    const ContextMenuItem chosen = *entry;
    const bool confirmed = co_await environment.confirm(chosen);
    // The dialog may have been open for long, so the mounted state is asked for again after the
    // wait, before work starts.
    if (!confirmed || !environment.isMounted())
        co_return;
    const std::optional<ActionTexts> texts = actionTexts(environment.texts(), actionId, library.name);
    if (!texts)
        co_return;
    std::exception_ptr failure;
    try {
        // Inside the try block and ahead of the progress message on purpose: with no client
        // available this throws, and the user sees the error without a progress message first. The
        // local also keeps the closure, and with it the client and the id, alive while its task
        // runs.
        LibraryActionEnvironment::Operation operation = environment.operationFor(actionId, library);
        if (environment.isMounted())
            environment.showSnackBar(texts->progress, 2000);
        // Runs even if the environment is no longer mounted; from here on that silences the
        // messages and does not stop the action.
        co_await operation();
        if (environment.isMounted())
            environment.showSuccessSnackBar(texts->success);
        co_return;
    } catch (...) {
        // Stores the exception so that logging and the message follow outside the handler. The
        // failure function in texts is still valid there.
        failure = std::current_exception();
    }
    // The log entry is written whether or not anyone is left to see the message, and it uses
    // errorText, where the snack bar gets the text from failureText.
    appLogger(lcLibraries()).error(QStringLiteral("Library action failed"), errorText(failure));
    if (environment.isMounted())
        environment.showErrorSnackBar(texts->failure(failureText(failure)));
}

// Finds the client now and returns a closure that does the work when called. A missing client thus
// shows up as an exception here, before anything has started.
LibraryActionEnvironment::Operation libraryActionOperation(const ProviderExtensions &clients,
                                                           const i18n::Translations &texts, const QString &actionId,
                                                           const MediaLibrary &library)
{
    // Copied because the closures are called after this function has returned, when the library
    // reference may no longer be valid. The captured shared pointers keep the client alive in the
    // same way.
    const QString id = library.id;
    if (actionId == u"refresh") {
        std::shared_ptr<MediaServerClient> client = clients.getMediaClientForLibrary(library);
        return [client, id] { return client->refreshLibraryMetadata(id); };
    }
    // Unknown ids are sorted out before the client lookup, so they give an operation that does
    // nothing instead of an exception. After this test the id is one of the three, which is why
    // the last return needs no comparison.
    if (actionId != u"scan" && actionId != u"analyze" && actionId != u"empty_trash")
        return []() -> QCoro::Task<void> { co_return; };
    // The cast gives null both when no client was found and when it is of another type, so one
    // test covers the two cases.
    std::shared_ptr<PlexClient> plex = std::dynamic_pointer_cast<PlexClient>(clients.getPlexClientForLibrary(library));
    if (!plex)
        throw NoClientAvailableException(texts.errors()->noClientAvailable());
    if (actionId == u"scan")
        return [plex, id] { return plex->administration().scanLibrary(id); };
    if (actionId == u"analyze")
        return [plex, id] { return plex->administration().analyzeLibrary(id); };
    return [plex, id] { return plex->administration().emptyLibraryTrash(id); };
}

// Ties dialogs and messages to the item that opened the sheet, so that they can still appear after
// the sheet itself is gone.
OpenerLibraryActions::OpenerLibraryActions(QQuickItem *opener, const i18n::Translations &texts,
                                           const ProviderExtensions &clients)
    : m_opener(opener), m_texts(texts), m_clients(clients)
{}

// An opener that has gone away counts as a refusal, and handleLibraryMenuAction then ends without
// running the action.
QCoro::Task<bool> OpenerLibraryActions::confirm(const ContextMenuItem &entry)
{
    QQuickItem *opener = m_opener.data();
    if (!opener)
        co_return false;
    ConfirmDialogRequest request{.title = entry.confirmTitle,
                                 .message = entry.confirmMessage,
                                 .confirmText = m_texts.common()->confirm(),
                                 .isDestructive = entry.destructive};
    const bool confirmed = co_await showConfirmDialog(opener, m_texts, std::move(request));
    co_return confirmed;
}

LibraryActionEnvironment::Operation OpenerLibraryActions::operationFor(const QString &actionId,
                                                                       const MediaLibrary &library)
{
    return libraryActionOperation(m_clients, m_texts, actionId, library);
}

// Without the opener there is no place to show the message, and it is dropped.
void OpenerLibraryActions::showSnackBar(const QString &text, int durationMs)
{
    if (m_opener)
        showAppSnackBar(m_opener, text, durationMs);
}

void OpenerLibraryActions::showSuccessSnackBar(const QString &text)
{
    // The namespace must be written out: inside this class the plain name finds the member
    // function, which takes no item.
    if (m_opener)
        zorvan::showSuccessSnackBar(m_opener, text);
}

void OpenerLibraryActions::showErrorSnackBar(const QString &text)
{
    if (m_opener)
        zorvan::showErrorSnackBar(m_opener, text);
}

namespace {

// The library's menu over the sheet; the chosen action runs with the opener's messages.
QCoro::Task<void> openLibraryMenu(QPointer<QQuickItem> sheetItem, std::shared_ptr<LibraryActionEnvironment> actions,
                                  MediaLibrary library)
{
    // The sheet item is needed just to find the root navigator. If the item is gone or no actions
    // were given, no menu opens.
    Navigator *navigator = sheetItem ? rootNavigatorOf(sheetItem) : nullptr;
    if (!navigator || !actions)
        co_return;
    AppMenuRequest request;
    // The entry's id travels as the menu item's value and comes back as the choice, so the order
    // and the labels can change without affecting which action runs.
    for (const ContextMenuItem &entry : libraryMenuItems(actions->texts(), library)) {
        request.entries.push_back(AppMenuItem{.value = entry.id,
                                              .label = entry.label,
                                              .icon = entry.icon.codePoint,
                                              .isDestructive = entry.destructive});
    }
    request.focusFirstItem = true;
    const std::optional<QVariant> chosen = co_await showAdaptiveAppMenu(*navigator, std::move(request), library.name);
    // No value means that the menu was closed without a choice.
    if (!chosen)
        co_return;
    // The shared pointer taken by value keeps the environment alive for this call, which holds it
    // by reference across several waits.
    co_await handleLibraryMenuAction(*actions, chosen->toString(), std::move(library));
}

// The dialog form's list: its scroll position as the D-pad reorder rules see
// it (0 with the top padding in view) and the eased scroll they ask for.
class ListViewReorderScroll final : public ReorderScrollController
{
public:
    explicit ListViewReorderScroll(QQuickItem *list) : m_list(list) {}

    bool hasPosition() const override { return m_list != nullptr; }
    double offset() const override
    {
        // With originY 0 and a top margin of 8, the list rests at contentY -8, which gives -8 - 0
        // + 8 = 0. Subtracting originY matters because a ListView may move its origin as rows are
        // created or moved.
        return m_list->property("contentY").toDouble() - m_list->property("originY").toDouble() + topMargin();
    }
    double viewportHeight() const override { return m_list->height(); }
    double maxScrollExtent() const override
    {
        // Both margins count as scrollable content: 1000 of rows with margins of 8 and 8 in a view
        // 600 high give 1016 - 600 = 416. Content shorter than the view gives 0 and not a negative
        // extent.
        const double content = m_list->property("contentHeight").toDouble() + topMargin()
                + m_list->property("bottomMargin").toDouble();
        return std::max(0.0, content - m_list->height());
    }
    void animateTo(double offset, int durationMs) override
    {
        if (!m_list)
            return;
        // The reverse of offset(): with originY 0 and a top margin of 8, offset 100 leads to
        // contentY 92. The two formulas must be changed together.
        const double contentY = m_list->property("originY").toDouble() - topMargin() + offset;
        // Two animations on contentY at once would pull against each other. Stopping also deletes
        // the old one, and the guarded pointer then becomes null by itself.
        if (m_animation)
            m_animation->stop();
        // No start value is set, so the movement begins at the current contentY, also when it
        // takes over from a stopped animation. The list is the parent, so the animation does not
        // outlive it.
        auto *animation = new QPropertyAnimation(m_list, "contentY", m_list);
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(contentY);
        m_animation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

private:
    double topMargin() const { return m_list->property("topMargin").toDouble(); }

    QPointer<QQuickItem> m_list;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace

// The window's focus manager decides when there is one, as its TV mode can differ from what the
// platform check says. Without a context, window or manager the platform decides.
bool libraryManagementUsesDialog(QQuickItem *context)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    if (FocusManager *focus = window ? FocusManager::of(*window) : nullptr)
        return focus->isTvMode();
    return PlatformDetector::isTV();
}

// Builds the state, shows the page and waits until it is closed. The state belongs to this
// coroutine's frame, so it lives exactly as long as that wait needs it.
QCoro::Task<void> showLibraryManagementSheet(QQuickItem *context, LibraryManagementSheetRequest request)
{
    QPointer<QQuickItem> opener(context);
    if (!opener)
        co_return;
    // Guarded because the closures below run at later times, when a provider may already be gone;
    // each of them tests its pointer first.
    QPointer<LibrariesProvider> libraries(request.libraries);
    QPointer<HiddenLibrariesProvider> hidden(request.hiddenLibraries);
    // The page the sheet's menus open over, once it is made.
    auto page = std::make_shared<QPointer<QQuickItem>>();
    const bool dialog = libraryManagementUsesDialog(opener);
    LibraryManagementSheetState::Inputs inputs;
    inputs.isDialog = dialog;
    // A copy taken at opening: the state reorders its own list, and later changes in the provider
    // do not reach it from here. The hidden keys, in contrast, are read from the provider at each
    // call.
    inputs.libraries = libraries ? libraries->libraries() : QList<MediaLibrary>();
    inputs.hiddenKeys = [hidden] { return hidden ? hidden->hiddenLibraryKeys() : QSet<QString>(); };
    inputs.onToggleVisibility = request.onToggleVisibility;
    // The caller's own handler takes precedence; the default below applies when none was given.
    if (!inputs.onToggleVisibility) {
        inputs.onToggleVisibility = [hidden](const MediaLibrary &library) {
            if (!hidden)
                return;
            const QString key = library.globalKey();
            // The direction is decided at the moment of the click from the provider's current set.
            // The key must be the global one, as rows() looks up the same key to mark a library as
            // hidden.
            if (hidden->hiddenLibraryKeys().contains(key))
                runDetached(hidden->unhideLibrary(key), QStringLiteral("Showing the library failed"));
            else
                runDetached(hidden->hideLibrary(key), QStringLiteral("Hiding the library failed"));
        };
    }
    // The provider gets the new order before the caller is told, so a caller that reads the
    // provider in its callback finds the order already passed on.
    inputs.onOrderChanged = [libraries, onOrderChanged = request.onOrderChanged](const QList<MediaLibrary> &order) {
        if (libraries)
            libraries->updateLibraryOrder(order);
        if (onOrderChanged)
            onOrderChanged();
    };
    inputs.onOpenMenu = [page, opener, actions = request.actions](const MediaLibrary &library) {
        // The page pointer is filled when the list attaches. Before that, or once the list is
        // destroyed, the opener takes its place.
        QPointer<QQuickItem> anchor = *page ? *page : opener;
        runDetached(openLibraryMenu(anchor, actions, library), QStringLiteral("The library menu failed"));
    };
    inputs.onClose = [page, opener, dialog] {
        QQuickItem *at = *page ? page->data() : opener.data();
        if (!at)
            return;
        // The two forms close differently. The sheet is closed through its controller, while for
        // the dialog the parents are walked upward from the list until the enclosing shell is
        // found.
        if (!dialog) {
            OverlaySheetController::closeAdaptive(at);
            return;
        }
        for (QQuickItem *item = at; item; item = item->parentItem()) {
            if (auto *shell = qobject_cast<DialogShellState *>(item)) {
                shell->close();
                return;
            }
        }
    };
    auto sheet = std::make_unique<LibraryManagementSheetState>(std::move(inputs));
    // QML receives this object through a property. Stating C++ ownership keeps the QML engine from
    // deleting it, since the unique pointer does that.
    QQmlEngine::setObjectOwnership(sheet.get(), QQmlEngine::CppOwnership);
    // The state is the receiver, so the connection ends with it and the provider may live on.
    if (hidden)
        QObject::connect(hidden, &HiddenLibrariesProvider::changed, sheet.get(),
                         &LibraryManagementSheetState::hiddenLibrariesChanged);
    // Has to be connected before the page is made, since attachList emits this signal while the
    // page sets itself up. From then on menus and closing start from the list instead of the
    // opener.
    QObject::connect(sheet.get(), &LibraryManagementSheetState::listAttached, sheet.get(),
                     [page](QQuickItem *list) { *page = list; });
    const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue<QObject *>(sheet.get())}};
    if (dialog) {
        // Back belongs to the list (it cancels a move first); only the close
        // button and the list's own Back close the dialog.
        const ScopedDialogOptions options{.barrierDismissible = false, .refusePop = true};
        // Awaited here and not handed on, because the sheet state must stay in this frame until
        // the dialog is closed.
        co_await showScopedDialog(opener, widgetsFile(QStringLiteral("dialogs/LibraryManagementDialog.qml")),
                                  properties, options);
        co_return;
    }
    const AdaptiveSheetOptions options{.showDragHandle = true};
    co_await OverlaySheetController::showAdaptivePage(
            opener, widgetsFile(QStringLiteral("sheets/LibraryManagementSheet.qml")), properties, options);
}

// The list is copied out of m_inputs and not out of the parameter, which has been moved from by
// then. This needs m_inputs to be declared ahead of m_libraries, as members are initialized in
// declaration order.
LibraryManagementSheetState::LibraryManagementSheetState(Inputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_libraries(m_inputs.libraries)
{
    m_rowModel = followedRows(this, &LibraryManagementSheetState::rows, &LibraryManagementSheetState::rowsChanged);
}

// Counts distinct server ids. Libraries without an id are not counted, so one known server beside
// such libraries still answers false.
bool LibraryManagementSheetState::hasMultipleServers() const
{
    QSet<QString> ids;
    for (const MediaLibrary &library : m_libraries) {
        if (library.serverId)
            ids.insert(*library.serverId);
    }
    return ids.size() > 1;
}

// Rebuilt from the current list and the current hidden set on each call, so the state stores no
// hidden marks that could go stale.
QVariantList LibraryManagementSheetState::rows() const
{
    const QSet<QString> hidden = m_inputs.hiddenKeys ? m_inputs.hiddenKeys() : QSet<QString>();
    // With a single server its name would repeat on every row, so the server name is then left
    // empty.
    const bool names = hasMultipleServers();
    QVariantList out;
    for (qsizetype i = 0; i < m_libraries.size(); ++i) {
        const MediaLibrary &library = m_libraries.at(i);
        out.append(QVariantMap{
                {QStringLiteral("key"), library.globalKey()},
                {QStringLiteral("name"), library.name},
                {QStringLiteral("icon"), int(libraryIcon(enumName(library.kind)).codePoint)},
                {QStringLiteral("serverName"), names ? library.serverName.value_or(QString()) : QString()},
                {QStringLiteral("hidden"), hidden.contains(library.globalKey())},
        });
    }
    return out;
}

LibraryManagementSheetState::~LibraryManagementSheetState() = default;

// Null for the sheet form, and for the dialog until attachList has run, so callers must allow for
// null.
ReorderScrollController *LibraryManagementSheetState::reorderScrollController()
{
    return m_scroll.get();
}

// Called with the list item once the page has it. It passes the item on to the closures through
// listAttached and sends the list's key events to the reorder rules. A null list is stored and
// nothing else is done.
void LibraryManagementSheetState::attachList(QQuickItem *list)
{
    m_list = list;
    if (!list)
        return;
    // Scrolling by D-pad steps belongs to the dialog form, so the sheet form gets no controller.
    if (isDialog())
        m_scroll = std::make_unique<ListViewReorderScroll>(list);
    Q_EMIT listAttached(list);
    FocusNode *node = FocusNode::of(list, true);
    // The key handler is kept by the node and may be called after this state is gone. It therefore
    // holds guarded pointers and answers ignored once either object has been destroyed.
    QPointer<LibraryManagementSheetState> self(this);
    QPointer<FocusNode> guarded(node);
    node->setKeyHandler([self, guarded](const AppKeyEvent &event) {
        if (!self || !guarded)
            return KeyResult::ignored;
        return self->handleReorderKeyEvent(*guarded, event);
    });
}

// Both indexes must lie in the list; other values change nothing and report nothing.
void LibraryManagementSheetState::reorder(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= m_libraries.size() || newIndex < 0 || newIndex >= m_libraries.size())
        return;
    // The new index is the final position: moving 0 to 2 in A, B, C gives B, C, A. The list is
    // changed first, so the notification and the callback below both see the new order.
    m_libraries.move(oldIndex, newIndex);
    m_sections.notify();
    if (m_inputs.onOrderChanged)
        m_inputs.onOrderChanged(m_libraries);
}

// The list here stays as it is. The hidden mark changes when the provider reports its new set, as
// rows() reads it from there.
void LibraryManagementSheetState::toggleVisibility(int index)
{
    if (index >= 0 && index < m_libraries.size() && m_inputs.onToggleVisibility)
        m_inputs.onToggleVisibility(m_libraries.at(index));
}

void LibraryManagementSheetState::openMenu(int index)
{
    if (index >= 0 && index < m_libraries.size() && m_inputs.onOpenMenu)
        m_inputs.onOpenMenu(m_libraries.at(index));
}

// Column 1 is the visibility button and column 2 the menu button of a row; other columns have no
// action here.
void LibraryManagementSheetState::onReorderColumnActivated(int column, int index)
{
    if (column == 1)
        toggleVisibility(index);
    else if (column == 2)
        openMenu(index);
}

// Reports the order as it stands in m_libraries and moves nothing itself; reorder does its own
// reporting.
void LibraryManagementSheetState::onReorderMoveConfirmed()
{
    if (m_inputs.onOrderChanged)
        m_inputs.onOrderChanged(m_libraries);
}

void LibraryManagementSheetState::closeReorderSheet()
{
    if (m_inputs.onClose)
        m_inputs.onClose();
}

} // namespace zorvan
