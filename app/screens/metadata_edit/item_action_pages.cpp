/*
 * Opens the metadata editing page and the Plex match page and connects them to the running
 * application. Each push function creates an environment, builds the screen state on it and passes
 * both to pushScreenPage, whose task carries the page's result. The environments supply what the
 * states ask for, such as a server client, translations, snack bars and closing the page. The
 * editing one also opens dialogs through small coroutines, which give an empty or false answer
 * when the page has gone. The AppContext is held by reference and must outlive the environments
 * and the openers.
 */
#include "app/screens/metadata_edit/item_action_pages.h"

#include "app/composition/context/app_context.h"
#include "app/navigation/navigator.h"
#include "app/navigation/screen_page.h"
#include "app/navigation/view_handle.h"
#include "app/screens/metadata_edit/artwork_picker_dialog.h"
#include "app/screens/metadata_edit/metadata_edit_screen.h"
#include "app/screens/metadata_edit/plex_match_screen.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/dialogs/tag_edit_dialog.h"
#include "app/widgets/media_parts/item_actions_log.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

namespace {

// Owns its server lookup and reaches the page through a view handle, so showing a message, waiting
// for a frame and closing all act on the item given to setView.
class ContextPlexMatchEnvironment final : public PlexMatchScreenEnvironment
{
public:
    explicit ContextPlexMatchEnvironment(AppContext &context)
        : m_context(context), m_lookup(serverClientLookup(context.serverProvider()))
    {}
    void setView(QQuickItem *view) { m_view.setView(view); }

    const i18n::Translations &texts() const override { return m_context.localeSettings().currentTranslations(); }
    std::shared_ptr<PlexClient> requirePlexClient(const std::optional<QString> &serverId) override
    {
        // The item's own server first, then the visible online servers in order.
        QStringList candidates;
        // A blank id such as "  " is skipped. Trimming serves the test only; the id is tried as it
        // was given.
        if (serverId && !serverId->trimmed().isEmpty())
            candidates.append(*serverId);
        // The item's own server can be listed twice: id "b" with the visible servers "a" and "b"
        // gives b, a, b. The repeat does no harm, since the loop returns at the first match.
        candidates.append(m_lookup->visibleOnlineServerIds());
        for (const QString &candidate : candidates) {
            // The cast gives null both for a missing client and for one of another type, and
            // either way the next candidate is tried.
            if (auto client = std::dynamic_pointer_cast<PlexClient>(m_lookup->plexClient(candidate)))
                return client;
        }
        // Callers get a client or this exception, never null.
        throw NoClientAvailableException(texts().errors()->noClientAvailable());
    }
    bool isKeyboardMode() const override { return m_view.isKeyboardMode(); }
    void afterNextFrame(std::function<void()> action) override { m_view.afterNextFrame(std::move(action)); }
    // The number is all that sets a success message apart from an error message here, so the two
    // must not be swapped.
    void showSuccessSnackBar(const QString &text) override { m_view.showSnackBar(text, 1); }
    void showErrorSnackBar(const QString &text) override { m_view.showSnackBar(text, 2); }
    void popPage(const QVariant &result) override { m_view.pop(result); }

private:
    AppContext &m_context;
    std::unique_ptr<ServerClientLookup> m_lookup;
    ViewHandle m_view;
};

// The weak pointer and the request are parameters and so live in the coroutine frame while the
// dialog is open. The translations are only an address and must outlive it. nullopt means no
// answer, which includes a page that has gone.
QCoro::Task<std::optional<QString>> askText(QPointer<QQuickItem> view, const i18n::Translations *texts,
                                            TextInputDialogRequest request)
{
    if (!view)
        co_return std::nullopt;
    co_return co_await showTextInputDialog(view, *texts, std::move(request));
}

QCoro::Task<std::optional<QDate>> askDate(QPointer<QQuickItem> view, const i18n::Translations *texts,
                                          DatePickerRequest request)
{
    if (!view)
        co_return std::nullopt;
    co_return co_await showDatePickerDialog(view, *texts, std::move(request));
}

QCoro::Task<std::optional<QStringList>> askTags(QPointer<QQuickItem> view, const i18n::Translations *texts,
                                                QString title, QStringList tags)
{
    if (!view)
        co_return std::nullopt;
    co_return co_await showTagEditDialog(view, *texts, std::move(title), std::move(tags));
}

// Works without a typed dialog helper: the options are turned into maps that the QML dialog gets
// as properties, and the untyped answer is checked here.
QCoro::Task<std::optional<QString>> askChoice(QPointer<QQuickItem> view, const i18n::Translations *texts,
                                              MetadataChoiceRequest request)
{
    if (!view)
        co_return std::nullopt;
    QVariantList options;
    for (const MetadataEditOption &option : request.options)
        options.append(QVariantMap{{QStringLiteral("value"), option.value}, {QStringLiteral("label"), option.label}});
    const QVariantMap properties{{QStringLiteral("title"), request.title},
                                 {QStringLiteral("options"), options},
                                 {QStringLiteral("current"), request.current},
                                 {QStringLiteral("cancelText"), texts->common()->cancel()}};
    const QUrl file(QStringLiteral("qrc:/Zorvan/screens/metadata_edit/MetadataChoiceDialog.qml"));
    const QVariant answer = co_await showScopedDialog(view, file, properties);
    // Only a string counts as a choice. An invalid QVariant gives nullopt, while an option whose
    // value is the empty string comes back as "" and is still a choice.
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

// False stands for no change, and is also the answer without a page. The file picker is used while
// the dialog is open, so `files` must be non-null and outlive it.
QCoro::Task<bool> askArtwork(QPointer<QQuickItem> view, const i18n::Translations *texts, FilePickerService *files,
                             std::shared_ptr<MetadataEditAdapter> adapter, std::shared_ptr<MetadataEditDraft> draft,
                             MetadataEditField field)
{
    if (!view)
        co_return false;
    co_return co_await showArtworkPickerDialog(view, *texts, *files, std::move(adapter), std::move(draft),
                                               std::move(field));
}

class ContextMetadataEditEnvironment final : public MetadataEditScreenEnvironment
{
public:
    explicit ContextMetadataEditEnvironment(AppContext &context)
        : m_context(context), m_lookup(serverClientLookup(context.serverProvider()))
    {}
    // The page is kept twice: the handle serves snack bars and closing, the weak pointer is what
    // dialogs are opened on. Until this is called m_page is null and the prompts answer nullopt or
    // false.
    void setView(QQuickItem *view)
    {
        m_view.setView(view);
        m_page = view;
    }

    const i18n::Translations &texts() const override { return m_context.localeSettings().currentTranslations(); }
    std::shared_ptr<MediaServerClient> getMediaClientWithFallback(const std::optional<QString> &serverId) override
    {
        // The ProviderExtensions object is a temporary that borrows the lookup; the environment
        // goes on owning it.
        return ProviderExtensions(m_lookup.get(), texts()).getMediaClientWithFallback(serverId);
    }
    // Converted to local time before the date is taken: 23:30 UTC on 4 March is already 5 March at
    // UTC+2.
    QDate today() const override { return appClock().now().toLocalTime().date(); }
    QCoro::Task<std::optional<QString>> editText(TextInputDialogRequest request) override
    {
        // The translations are asked for at each prompt rather than stored, so a dialog gets the
        // ones current when it opens.
        return askText(m_page, &texts(), std::move(request));
    }
    QCoro::Task<std::optional<QDate>> pickDate(DatePickerRequest request) override
    {
        return askDate(m_page, &texts(), std::move(request));
    }
    QCoro::Task<std::optional<QStringList>> editTags(QString title, QStringList tags) override
    {
        return askTags(m_page, &texts(), std::move(title), std::move(tags));
    }
    QCoro::Task<std::optional<QString>> pickChoice(MetadataChoiceRequest request) override
    {
        return askChoice(m_page, &texts(), std::move(request));
    }
    QCoro::Task<bool> pickArtwork(std::shared_ptr<MetadataEditAdapter> adapter,
                                  std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field) override
    {
        return askArtwork(m_page, &texts(), &m_context.filePicker(), std::move(adapter), std::move(draft),
                          std::move(field));
    }
    void showSuccessSnackBar(const QString &text) override { m_view.showSnackBar(text, 1); }
    void showErrorSnackBar(const QString &text) override { m_view.showSnackBar(text, 2); }
    void popPage(const QVariant &result) override { m_view.pop(result); }

private:
    AppContext &m_context;
    std::unique_ptr<ServerClientLookup> m_lookup;
    ViewHandle m_view;
    // Turns null when the page is destroyed, which is what the ask functions test before opening a
    // dialog.
    QPointer<QQuickItem> m_page;
};

} // namespace

QCoro::Task<QVariant> pushPlexMatchScreen(AppContext &context, QQuickItem *from, MediaItem item)
{
    // The state is constructed on the environment, so the environment is made first and must last
    // for as long as the state uses it.
    auto *environment = new ContextPlexMatchEnvironment(context);
    auto *state = new PlexMatchScreenState(*environment, std::move(item));
    // This function is no coroutine itself: it returns the task of pushScreenPage as it is, and
    // the caller awaits that for the page's result.
    return pushScreenPage(from, QStringLiteral("metadata_edit/PlexMatchScreen.qml"), state, environment,
                          lcItemActions());
}

QCoro::Task<QVariant> pushMetadataEditScreen(AppContext &context, QQuickItem *from, MediaItem item)
{
    // The same order as for the match page: environment first, then the state that refers to it.
    auto *environment = new ContextMetadataEditEnvironment(context);
    auto *state = new MetadataEditScreenState(*environment, std::move(item));
    return pushScreenPage(from, QStringLiteral("metadata_edit/MetadataEditScreen.qml"), state, environment,
                          lcItemActions());
}

ItemActionPageOpeners itemActionPageOpeners(AppContext &context)
{
    ItemActionPageOpeners openers;
    // Only the context is captured. The page and the item come with each call, so one set of
    // openers serves many items.
    openers.openMetadataEdit = [&context](QQuickItem *from, MediaItem item) {
        return pushMetadataEditScreen(context, from, std::move(item));
    };
    openers.openPlexMatch = [&context](QQuickItem *from, MediaItem item) {
        return pushPlexMatchScreen(context, from, std::move(item));
    };
    return openers;
}

} // namespace zorvan
