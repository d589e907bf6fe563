/*
 * Builds a library's action menu, runs the chosen action and holds the state of the sheet that
 * lists and reorders libraries. An action id links the menu entry, its messages and the operation
 * the environment supplies, so the same string must be used in each place. The sheet works on its
 * own copy of the list; order changes, visibility toggles, menu requests and closing go out
 * through optional callbacks in its inputs.
 */
#include "app/widgets/library_management_sheet.h"

#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/providers/provider_extensions.h"
#include "app/services/services_log.h"
#include "app/utils/app_logger.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"

#include <algorithm>

namespace zorvan {

namespace {

constexpr IconGlyph scanIcon{0xE627};
constexpr IconGlyph analyzeIcon{0xE8B6};
constexpr IconGlyph refreshIcon{0xE5D5};
constexpr IconGlyph trashIcon{0xE872};

struct ActionTexts
{
    QString progress;
    QString success;
    // A function, because the error text is known only once the action has failed.
    std::function<QString(const QString &)> failure;
};

// Progress and success texts are formatted at once. The failure function keeps a bare pointer to
// the message group, which therefore has to outlive the action. An unknown id gives none.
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
    // An Error supplies its own message; any other exception falls back to the general
    // description.
    if (!visitError<Error>(failure, [&text](const Error &error) { text = error.message(); }))
        text = describeError(failure).text;
    return text;
}

} // namespace

// Libraries of other backends than Plex get the refresh entry alone, while Plex gets four with
// refresh third. An id added here also needs its texts in actionTexts, or the action ends silently
// after the confirmation.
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

// The id and library are taken by value so that the coroutine keeps its own copies across each
// suspension. The environment is a reference and must stay alive until the task ends, even when it
// is no longer mounted.
QCoro::Task<void> handleLibraryMenuAction(LibraryActionEnvironment &environment, QString actionId, MediaLibrary library)
{
    // Rebuilding the menu rejects an id this library does not offer: "scan" for a non-Plex library
    // ends here, before any prompt.
    const QList<ContextMenuItem> entries = libraryMenuItems(environment.texts(), library);
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&actionId](const ContextMenuItem &e) { return e.id == actionId; });
    if (entry == entries.end())
        co_return;
    const ContextMenuItem chosen = *entry;
    const bool confirmed = co_await environment.confirm(chosen);
    // The host may have gone away while the confirmation was open, so mounting is checked again
    // after the wait.
    if (!confirmed || !environment.isMounted())
        co_return;
    const std::optional<ActionTexts> texts = actionTexts(environment.texts(), actionId, library.name);
    if (!texts)
        co_return;
    std::exception_ptr failure;
    try {
        // Fetched inside the try so that a throw here is reported like a failed run, and before
        // the progress message, which then never appears. The local also keeps the callable, with
        // whatever it captured, alive while its task is awaited.
        LibraryActionEnvironment::Operation operation = environment.operationFor(actionId, library);
        if (environment.isMounted())
            environment.showSnackBar(texts->progress, 2000);
        co_await operation();
        if (environment.isMounted())
            environment.showSuccessSnackBar(texts->success);
        // Success leaves here, so the code after the try block runs only with a failure captured.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged even when the host is gone; only the message on screen depends on it being mounted.
    appLogger(lcLibraries()).error(QStringLiteral("Library action failed"), errorText(failure));
    if (environment.isMounted())
        environment.showErrorSnackBar(texts->failure(failureText(failure)));
}

// The list is copied from m_inputs, not from the parameter, which has already been moved from.
// This relies on m_inputs being declared before m_libraries.
LibraryManagementSheetState::LibraryManagementSheetState(Inputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_libraries(m_inputs.libraries)
{}

// Libraries without a server id are not counted: two on one server and one without an id still
// give false.
bool LibraryManagementSheetState::hasMultipleServers() const
{
    QSet<QString> ids;
    for (const MediaLibrary &library : m_libraries) {
        if (library.serverId)
            ids.insert(*library.serverId);
    }
    return ids.size() > 1;
}

QVariantList LibraryManagementSheetState::rows() const
{
    // Asked for on each call, so the rows show the hidden state as it is now; without the callback
    // no row is hidden.
    const QSet<QString> hidden = m_inputs.hiddenKeys ? m_inputs.hiddenKeys() : QSet<QString>();
    const bool names = hasMultipleServers();
    QVariantList out;
    for (qsizetype i = 0; i < m_libraries.size(); ++i) {
        const MediaLibrary &library = m_libraries.at(i);
        // The server name stays empty unless the libraries span several servers, where it tells
        // them apart.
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

void LibraryManagementSheetState::attachList(QQuickItem *list)
{
    m_list = list;
    // A null list is stored, but gets no key handler.
    if (!list)
        return;
    FocusNode *node = FocusNode::of(list, true);
    QPointer<LibraryManagementSheetState> self(this);
    QPointer<FocusNode> guarded(node);
    // The handler is stored on the focus node and can outlive this object, so it holds guarded
    // pointers and ignores keys once either is gone.
    node->setKeyHandler([self, guarded](const AppKeyEvent &event) {
        if (!self || !guarded)
            return KeyResult::ignored;
        return self->handleReorderKeyEvent(*guarded, event);
    });
}

// Takes the row out and puts it back at newIndex: moving 0 to 2 in A, B, C, D gives B, C, A, D. An
// index outside the list changes nothing. The views are told before the host receives the new
// order.
void LibraryManagementSheetState::reorder(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= m_libraries.size() || newIndex < 0 || newIndex >= m_libraries.size())
        return;
    m_libraries.move(oldIndex, newIndex);
    Q_EMIT changed();
    if (m_inputs.onOrderChanged)
        m_inputs.onOrderChanged(m_libraries);
}

// Only passes the library to the host. The list is untouched and changed() is not emitted, since
// the hidden state comes from the hiddenKeys input.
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

// Column 1 is the visibility button and column 2 the menu; any other column does nothing.
void LibraryManagementSheetState::onReorderColumnActivated(int column, int index)
{
    if (column == 1)
        toggleVisibility(index);
    else if (column == 2)
        openMenu(index);
}

// Hands over the order as it stands, without checking whether anything moved.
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
