/*
 * Runs a dialog that shows the artwork candidates of one metadata field and applies a candidate,
 * an uploaded image or an image URL. showArtworkPickerDialog creates the state, pushes the dialog,
 * makes the dialog its parent, starts the loading and awaits the route's result. The three kinds
 * of change meet in runArtworkUpdate, which holds the busy flag, reports through the hooks and
 * closes the dialog on success. The state's coroutines can outlast the dialog, so each takes a
 * life token before it waits and tests it before touching members again.
 */
#include "app/screens/metadata_edit/artwork_picker_dialog.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/media_parts/item_actions_log.h"
#include "app/widgets/snack_bar.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>

namespace zorvan {

ArtworkPickerDialogState::ArtworkPickerDialogState(std::shared_ptr<MetadataEditAdapter> adapter,
                                                   std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field,
                                                   const i18n::Translations &texts, ArtworkPickerHooks hooks,
                                                   QObject *parent)
    : QObject(parent),
      m_adapter(std::move(adapter)),
      m_draft(std::move(draft)),
      m_field(std::move(field)),
      m_texts(texts),
      m_hooks(std::move(hooks))
{
    // Ties the model to optionRows and to the signal that m_sections.notify() emits, so a change
    // to m_options has to be followed by notify() to reach the grid.
    m_optionModel =
            followedRows(this, &ArtworkPickerDialogState::optionRows, &ArtworkPickerDialogState::optionsChanged);
}

ArtworkPickerDialogState::~ArtworkPickerDialogState()
{
    // Ends the tokens held by coroutines that are still waiting, so they stop at their next
    // alive() test instead of reading destroyed members.
    m_life.end();
}

QString ArtworkPickerDialogState::title() const
{
    return m_field.artwork ? m_field.artwork->pickerTitle : m_field.label;
}

QVariantList ArtworkPickerDialogState::optionRows() const
{
    QVariantList rows;
    const auto *texts = m_texts.metadataEdit();
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const MetadataArtworkOption &option = m_options[i];
        // Labels count from 1 while selectArtwork takes an index from 0: the first row is labelled
        // with 1 and chosen with 0.
        const qint64 position = i + 1;
        rows.append(QVariantMap{
                {QStringLiteral("thumbUrl"), option.thumbUrl},
                {QStringLiteral("selected"), option.selected},
                {QStringLiteral("label"),
                 option.selected ? texts->selectedArtworkOption({.index = position})
                                 : texts->artworkOption({.index = position})},
        });
    }
    return rows;
}

int ArtworkPickerDialogState::gridColumns() const
{
    // Never below one column: a configured 0 gives 1, and a field without artwork details gives 3.
    return m_field.artwork ? std::max(1, m_field.artwork->gridColumns) : 3;
}

double ArtworkPickerDialogState::gridAspectRatio() const
{
    // A ratio of zero or less cannot size a cell, so it is replaced by 1.0, a square, as is a
    // missing one.
    return m_field.artwork && m_field.artwork->gridAspectRatio > 0 ? m_field.artwork->gridAspectRatio : 1.0;
}

bool ArtworkPickerDialogState::contain() const
{
    return m_field.artwork && m_field.artwork->fit == MetadataArtworkFit::contain;
}

QString ArtworkPickerDialogState::imageType() const
{
    return enumName(m_field.artwork ? m_field.artwork->imageType : ImageType::poster);
}

QString ArtworkPickerDialogState::imageServerId() const
{
    // Both the adapter and its client may be null; the id is then empty.
    const std::shared_ptr<MediaServerClient> client = m_adapter ? m_adapter->client() : nullptr;
    return client ? client->serverId().value() : QString();
}

QString ArtworkPickerDialogState::noArtworkText() const
{
    return m_texts.metadataEdit()->noArtworkAvailable();
}

QString ArtworkPickerDialogState::fromUrlText() const
{
    return m_texts.metadataEdit()->fromUrl();
}

QString ArtworkPickerDialogState::uploadText() const
{
    return m_texts.metadataEdit()->uploadFile();
}

QString ArtworkPickerDialogState::cancelText() const
{
    return m_texts.common()->cancel();
}

void ArtworkPickerDialogState::start()
{
    runDetached(loadArtwork(), QStringLiteral("Loading artwork failed"));
}

QCoro::Task<void> ArtworkPickerDialogState::loadArtwork()
{
    const LifeGuard::Token life = m_life.token();
    // This copy keeps the adapter alive through the fetch even if the dialog and its state go away
    // meanwhile.
    const std::shared_ptr<MetadataEditAdapter> adapter = m_adapter;
    QList<MetadataArtworkOption> options;
    try {
        options = co_await adapter->fetchArtwork(m_draft, m_field);
    } catch (...) {
        // Nothing was assigned: the dialog shows no options.
        appLogger(lcItemActions()).error(QStringLiteral("Failed to load artwork"), errorText(std::current_exception()));
    }
    if (!life.alive())
        co_return;
    // Both values are set before the single notify(), so the dialog is not told that loading ended
    // while the list is still the old empty one. A failed fetch gets here too, with an empty list,
    // and showsEmpty() becomes true.
    m_options = std::move(options);
    m_loading = false;
    m_sections.notify();
}

QCoro::Task<void> ArtworkPickerDialogState::runArtworkUpdate(std::function<QCoro::Task<bool>()> operation)
{
    // The flag is tested and set with no wait in between, so a second change started meanwhile
    // finds it set and ends without a message.
    if (m_busy)
        co_return;
    m_busy = true;
    m_sections.notify();
    const LifeGuard::Token life = m_life.token();
    bool changed = false;
    try {
        changed = co_await operation();
    } catch (...) {
        // `changed` stays false.
        appLogger(lcItemActions()).error(QStringLiteral("Artwork update failed"), errorText(std::current_exception()));
    }
    if (!life.alive())
        co_return;
    // The flag has to drop before closeWithChange is called: the pop guard added in
    // showArtworkPickerDialog answers false while busy() is true.
    m_busy = false;
    m_sections.notify();
    const auto *texts = m_texts.metadataEdit();
    // A false answer from the operation and a thrown exception lead to the same error message.
    if (changed) {
        if (m_hooks.showSuccess)
            m_hooks.showSuccess(texts->artworkUpdated());
        if (m_hooks.closeWithChange)
            m_hooks.closeWithChange();
    } else if (m_hooks.showError) {
        m_hooks.showError(texts->artworkUpdateFailed());
    }
}

void ArtworkPickerDialogState::selectArtwork(int index)
{
    // With 4 options the indexes 0 to 3 pass, while -1 and 4 are ignored.
    if (m_busy || index < 0 || index >= m_options.size())
        return;
    // Captures copies and shared pointers rather than `this`, because the operation may still be
    // running after the state is destroyed.
    std::function<QCoro::Task<bool>()> operation = [adapter = m_adapter, draft = m_draft, field = m_field,
                                                    option = m_options[index]]() {
        return adapter->applyArtworkOption(draft, field, option);
    };
    runDetached(runArtworkUpdate(std::move(operation)), QStringLiteral("Artwork update failed"));
}

void ArtworkPickerDialogState::uploadFile()
{
    if (m_busy)
        return;
    runDetached(runUpload(), QStringLiteral("Artwork upload failed"));
}

QCoro::Task<void> ArtworkPickerDialogState::runUpload()
{
    if (m_busy || !m_hooks.pickImage)
        co_return;
    const LifeGuard::Token life = m_life.token();
    std::optional<std::vector<PickedFile>> picked;
    std::optional<QString> refused;
    try {
        picked = co_await m_hooks.pickImage();
    } catch (const FilePickerPlatformError &error) {
        // The file picker logged it; nothing was picked (`picked` stays
        // empty). A file too large to upload is said so while the dialog shows.
        appLogger(lcItemActions()).debug(QStringLiteral("No image was picked"), errorText(std::current_exception()));
        // The message is only noted here and shown after the handlers. Other picker errors leave
        // just a debug line, as if the user had cancelled.
        if (life.alive() && error.code() == u"file_too_large")
            refused = error.message();
    } catch (...) {
        appLogger(lcItemActions()).debug(QStringLiteral("No image was picked"), errorText(std::current_exception()));
    }
    // alive() stands before m_hooks here, and before m_busy in the next test, because neither
    // member exists any more once the state is gone.
    if (refused && life.alive() && m_hooks.showError)
        m_hooks.showError(m_texts.messages()->errorLoading({.error = *refused}));
    // Busy is not set while the picker is open, so a candidate may have been chosen meanwhile;
    // this pick is then dropped. An empty list ends here too, as front() needs an element.
    if (!life.alive() || m_busy || !picked || picked->empty())
        co_return;
    const PickedFile &file = picked->front();
    if (!file.bytes || file.bytes->isEmpty())
        co_return;
    const QByteArray bytes = *file.bytes;
    // Only the last part of the path is passed on: "/pics/cover.png" gives "cover.png", and a file
    // without a path gives an empty name.
    const QString name = file.path ? QFileInfo(*file.path).fileName() : QString();
    std::function<QCoro::Task<bool>()> operation = [adapter = m_adapter, draft = m_draft, field = m_field, bytes,
                                                    name]() {
        return adapter->uploadArtwork(draft, field, bytes, name);
    };
    co_await runArtworkUpdate(std::move(operation));
}

void ArtworkPickerDialogState::addFromUrl()
{
    if (m_busy)
        return;
    runDetached(runFromUrl(), QStringLiteral("Artwork from a URL failed"));
}

QCoro::Task<void> ArtworkPickerDialogState::runFromUrl()
{
    if (m_busy || !m_hooks.askText)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const auto *texts = m_texts.metadataEdit();
    TextInputDialogRequest request{
            .title = texts->fromUrl(), .labelText = texts->imageUrl(), .hintText = texts->enterImageUrl()};
    // Nothing is caught here, so an exception from the prompt reaches the runDetached call in
    // addFromUrl. As in runUpload, busy is unset during the wait and has to be looked at again.
    const std::optional<QString> url = co_await m_hooks.askText(std::move(request));
    if (!life.alive() || m_busy || !url || url->isEmpty())
        co_return;
    std::function<QCoro::Task<bool>()> operation = [adapter = m_adapter, draft = m_draft, field = m_field,
                                                    text = *url]() {
        return adapter->applyArtworkFromUrl(draft, field, text);
    };
    co_await runArtworkUpdate(std::move(operation));
}

namespace {

// A free function, because a coroutine keeps its parameters in its frame but not the captures of a
// lambda. `texts` is only an address and must outlive the prompt.
QCoro::Task<std::optional<QString>> askTextOn(QPointer<QQuickItem> page, const i18n::Translations *texts,
                                              TextInputDialogRequest request)
{
    if (!page)
        co_return std::nullopt;
    co_return co_await showTextInputDialog(page, *texts, std::move(request));
}

} // namespace

QCoro::Task<bool> showArtworkPickerDialog(QQuickItem *context, const i18n::Translations &texts,
                                          FilePickerService &filePicker, std::shared_ptr<MetadataEditAdapter> adapter,
                                          std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field)
{
    // Building the dialog needs a QML engine; the navigator's is tried when the caller's item has
    // none.
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        engine = qmlEngine(&dialogNavigatorFor(context));
    if (!engine)
        throw StateError(QStringLiteral("The artwork picker's caller is not part of a QML scene"));
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/metadata_edit/ArtworkPickerDialog.qml")));
    if (component.isError())
        throw StateError(QStringLiteral("The artwork picker could not be loaded: ") + component.errorString());

    QPointer<QQuickItem> page(context);
    // The close hook has to exist before the dialog it closes, so both share this slot. It is
    // empty until the push succeeds and turns null again when the shell is destroyed, which makes
    // a late close do nothing.
    auto shell = std::make_shared<QPointer<DialogShellState>>();
    ArtworkPickerHooks hooks;
    hooks.pickImage = [&filePicker]() { return filePicker.pickFiles(FilePickerType::image, {}, true); };
    hooks.askText = [page, &texts](TextInputDialogRequest request) {
        return askTextOn(page, &texts, std::move(request));
    };
    hooks.showSuccess = [page](const QString &text) { showSuccessSnackBar(page, text); };
    hooks.showError = [page](const QString &text) { showErrorSnackBar(page, text); };
    hooks.closeWithChange = [shell]() {
        if (*shell)
            (*shell)->close(true);
    };
    auto *state = new ArtworkPickerDialogState(std::move(adapter), std::move(draft), std::move(field), texts,
                                               std::move(hooks));
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state)}};
    Route *route = nullptr;
    try {
        route = pushScopedDialog(context, component, properties, {});
    } catch (...) {
        // The state gets its parent only after a successful push, so until then nothing else would
        // delete it.
        delete state;
        throw;
    }
    // The state lives as long as the dialog; while a change runs the dialog stays.
    state->setParent(route->item());
    *shell = qobject_cast<DialogShellState *>(route->item());
    QPointer<ArtworkPickerDialogState> guarded(state);
    // The weak pointer lets the pop through when the state has already been destroyed.
    route->addPopGuard([guarded] { return !guarded || !guarded->busy(); });
    // Started last, so that the parent, the shell slot and the pop guard are in place before a
    // change can be made.
    state->start();
    const SharedFuture<QVariant> result = route->result();
    const QVariant answer = co_await result;
    // Only a bool that is true reports a change; an invalid QVariant, for one, gives false.
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

} // namespace zorvan
