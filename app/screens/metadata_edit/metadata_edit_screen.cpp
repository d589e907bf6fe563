/*
 * Runs the metadata editor page from loading to saving. A load finds the adapter for the item's
 * server and fills a draft, the rows are built from the adapter's schema over that draft, and each
 * dialog's answer is written back into it. Draft fields wait for Save, while other choice fields
 * and artwork are written at once. m_saving is the shared gate: it is raised before a write is
 * awaited and lowered afterwards, and new editors, Save and late dialog answers check it. The page
 * may close or switch items during a wait, so the coroutines capture what they started with and
 * compare afterwards.
 */
#include "app/screens/metadata_edit/metadata_edit_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/translations.h"
#include "app/media/items/server_id.h"
#include "app/media/media_server_client.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/media_parts/item_actions_log.h"

#include <QPointer>

namespace zorvan {

namespace {

const QDate firstPickableDate(1800, 1, 1);
const QDate lastPickableDate(2200, 1, 1);

} // namespace

MetadataEditScreenState::MetadataEditScreenState(MetadataEditScreenEnvironment &environment, MediaItem item,
                                                 QObject *parent)
    : QObject(parent), m_environment(environment), m_item(std::move(item))
{
    // The pointer is set here once and not replaced, which is what lets the QML property be
    // CONSTANT; changes reach QML through the model.
    m_sectionsModel = followedRows(this, &MetadataEditScreenState::sections, &MetadataEditScreenState::sectionsChanged);
}

MetadataEditScreenState::~MetadataEditScreenState()
{
    // Unmounts while the members still exist; the base class destructors run only after they are
    // gone.
    unmount();
}

bool MetadataEditScreenState::sameMedia(const MediaItem &a, const MediaItem &b)
{
    // An id alone could repeat on another server, so all three must match. Other fields are
    // ignored: the same item with a new title is still the same media.
    return a.id() == b.id() && a.backend() == b.backend() && a.serverId() == b.serverId();
}

std::optional<QString> MetadataEditScreenState::choiceDisplayValue(const MetadataEditField &field,
                                                                   const MetadataEditValue &value)
{
    // With an option "en" labelled "English", the value "en" shows "English", and a value "fr"
    // without an option shows as "fr". Options are searched before the empty check, so an option
    // whose own value is empty can still show its label.
    for (const MetadataEditOption &option : field.options) {
        if (metadataEditValueEquals(MetadataEditValue(option.value), value))
            return option.label;
    }
    const std::optional<QString> text = value.text();
    if (text && !text->isEmpty())
        return *text;
    return std::nullopt;
}

std::optional<QString> MetadataEditScreenState::rowSubtitle(const MetadataEditField &field,
                                                            const MetadataEditValue &value)
{
    std::optional<QString> subtitle;
    switch (field.type) {
    case MetadataEditFieldType::text:
    case MetadataEditFieldType::multilineText:
    case MetadataEditFieldType::date:
        subtitle = value.text();
        break;
    case MetadataEditFieldType::stringList:
        // "Drama" and "Crime" become "Drama, Crime". An empty list joins to an empty string, which
        // the check after the switch turns into none.
        subtitle = metadataStringList(value).join(QStringLiteral(", "));
        break;
    case MetadataEditFieldType::choice:
        subtitle = choiceDisplayValue(field, value);
        break;
    case MetadataEditFieldType::artwork:
        break;
    }
    // Empty and missing values must look alike to sections(), which shows the "not set" text only
    // when there is no subtitle.
    if (subtitle && subtitle->isEmpty())
        subtitle.reset();
    return subtitle;
}

QString MetadataEditScreenState::title() const
{
    return m_environment.texts().metadataEdit()->screenTitle();
}

QString MetadataEditScreenState::saveTooltip() const
{
    return m_environment.texts().common()->save();
}

QString MetadataEditScreenState::unavailableText() const
{
    return m_environment.texts().metadataEdit()->metadataUpdateFailed();
}

bool MetadataEditScreenState::canSave() const
{
    // The order matters: ready() proves that the adapter and draft exist before they are
    // dereferenced.
    return ready() && !m_saving && m_adapter->hasChanges(*m_draft);
}

QString MetadataEditScreenState::imageServerId() const
{
    // Only the adapter is needed here, so this can hold a server id while ready() is still false.
    const std::shared_ptr<MediaServerClient> client = m_adapter ? m_adapter->client() : nullptr;
    return client ? client->serverId().value() : QString();
}

QVariantList MetadataEditScreenState::sections() const
{
    QVariantList sections;
    if (!ready())
        return sections;
    const QString notSet = m_environment.texts().metadataEdit()->notSet();
    // The schema is asked for again with the current draft on each call, so the fields offered can
    // depend on values already edited.
    for (const MetadataEditSection &section : m_adapter->schemaFor(*m_draft)) {
        if (section.fields.isEmpty())
            continue;
        QVariantList rows;
        for (const MetadataEditField &field : section.fields) {
            const MetadataEditValue value = m_draft->value(field.key);
            QVariantMap row{{QStringLiteral("key"), field.key},
                            {QStringLiteral("label"), field.label},
                            {QStringLiteral("type"), enumName(field.type)},
                            // An artwork row shows its preview.
                            {QStringLiteral("artwork"), field.type == MetadataEditFieldType::artwork}};
            if (field.type == MetadataEditFieldType::artwork) {
                // A field without an artwork config gets a default one, so its row still carries
                // every preview key.
                const MetadataArtworkConfig config = field.artwork.value_or(MetadataArtworkConfig{});
                row.insert(QStringLiteral("imagePath"), value.textOr());
                row.insert(QStringLiteral("previewWidth"), config.previewWidth);
                row.insert(QStringLiteral("previewHeight"), config.previewHeight);
                row.insert(QStringLiteral("contain"), config.fit == MetadataArtworkFit::contain);
                row.insert(QStringLiteral("imageType"), enumName(config.imageType));
                // Both kinds of row carry these two keys. An artwork row is never flagged as not
                // set, even when its image path is empty.
                row.insert(QStringLiteral("subtitle"), QString());
                row.insert(QStringLiteral("notSet"), false);
            } else {
                const std::optional<QString> subtitle = rowSubtitle(field, value);
                row.insert(QStringLiteral("subtitle"), subtitle.value_or(notSet));
                // The flag lets the page tell the placeholder from a real value that happens to
                // read the same.
                row.insert(QStringLiteral("notSet"), !subtitle.has_value());
            }
            rows.append(row);
        }
        sections.append(QVariantMap{{QStringLiteral("title"), section.title}, {QStringLiteral("rows"), rows}});
    }
    return sections;
}

void MetadataEditScreenState::initState()
{
    runDetached(loadMetadata(), QStringLiteral("Loading the metadata editor failed"));
}

void MetadataEditScreenState::setItem(MediaItem item)
{
    // Fresh data for the same media keeps the adapter, the draft and its unsaved edits; only the
    // stored item is replaced.
    if (sameMedia(item, m_item)) {
        m_item = std::move(item);
        return;
    }
    setState([&] {
        m_item = std::move(item);
        // Both belong to the old item. Dropping them makes ready() false, so its rows go away, and
        // a dialog still open for it fails the draft comparison in acceptsEditorResult.
        m_adapter.reset();
        m_draft.reset();
        m_loading = true;
    });
    // Before mounting, nothing is started here: initState will load whatever m_item holds by then.
    if (isMounted())
        runDetached(loadMetadata(), QStringLiteral("Loading the metadata editor failed"));
}

void MetadataEditScreenState::attachRoute(Route &route)
{
    // The route keeps this guard and may outlive the state. The pointer turns null when the state
    // is destroyed, and leaving is then allowed.
    QPointer<MetadataEditScreenState> guarded(this);
    route.addPopGuard([guarded] { return !guarded || !guarded->m_saving; });
}

QCoro::Task<void> MetadataEditScreenState::loadMetadata()
{
    // Beginning a load makes the token of an earlier one stale, so two overlapping loads cannot
    // both store a result.
    const LifeGuard::Token load = m_loads.begin();
    const MediaItem item = m_item;
    // The token is a captured copy and is tested first, because the other two checks read this
    // object and need it to be alive.
    const auto current = [this, load, item] { return load.alive() && isMounted() && sameMedia(m_item, item); };
    try {
        // A server id that does not parse leaves the key empty, and the environment then chooses
        // the client without one.
        const std::optional<ServerId> serverId = ServerId::tryParse(item.serverId());
        std::optional<QString> serverKey;
        if (serverId)
            serverKey = serverId->value();
        const std::shared_ptr<MediaServerClient> client = m_environment.getMediaClientWithFallback(serverKey);
        std::shared_ptr<MetadataEditAdapter> adapter = metadataEditAdapterFor(client, m_environment.texts());
        if (adapter && adapter->supportsKind(item.kind())) {
            std::shared_ptr<MetadataEditDraft> draft = co_await adapter->load(item);
            if (!current())
                co_return;
            // Adapter and draft are stored in one step with the end of loading, so no rebuild sees
            // one without the other.
            setState([&] {
                m_adapter = std::move(adapter);
                m_draft = std::move(draft);
                m_loading = false;
            });
            co_return;
        }
        if (!current())
            co_return;
        // This is the end for a missing adapter or an unsupported kind of item. Loading stops
        // without a draft, so the form stays hidden even if an adapter was stored.
        setState([&] {
            m_adapter = std::move(adapter);
            m_loading = false;
        });
    } catch (...) {
        // A failed load is logged even when it is outdated, but only the current one may end the
        // loading state and show a message.
        appLogger(lcItemActions())
                .error(QStringLiteral("Failed to load metadata editor"), errorText(std::current_exception()));
        if (!current())
            co_return;
        setState([this] { m_loading = false; });
        m_environment.showErrorSnackBar(m_environment.texts().metadataEdit()->metadataUpdateFailed());
    }
}

std::optional<MetadataEditField> MetadataEditScreenState::fieldFor(const QString &key) const
{
    if (!ready())
        return std::nullopt;
    for (const MetadataEditSection &section : m_adapter->schemaFor(*m_draft)) {
        for (const MetadataEditField &field : section.fields) {
            // The first field with the key wins. It is returned as a copy, so an editor keeps its
            // description while the schema changes.
            if (field.key == key)
                return field;
        }
    }
    return std::nullopt;
}

bool MetadataEditScreenState::acceptsEditorResult(const std::shared_ptr<MetadataEditDraft> &draft) const
{
    // Drafts are compared by pointer, not by content: a draft loaded again for the same item is a
    // different one, and an answer meant for the old one is dropped.
    return isMounted() && !m_saving && m_draft && m_draft == draft;
}

void MetadataEditScreenState::openField(const QString &key)
{
    if (m_saving)
        return;
    // The key is looked up in the current schema, so a key that is no longer offered does nothing.
    std::optional<MetadataEditField> field = fieldFor(key);
    if (!field)
        return;
    runDetached(editField(std::move(*field)), QStringLiteral("Editing a metadata field failed"));
}

QCoro::Task<void> MetadataEditScreenState::editField(MetadataEditField field)
{
    if (!m_draft || m_saving)
        co_return;
    // Holding the draft keeps it alive while the dialog is open and gives acceptsEditorResult
    // something to compare with.
    const std::shared_ptr<MetadataEditDraft> draft = m_draft;
    const LifeGuard::Token life = this->screenLife().token();
    const MetadataEditValue value = draft->value(field.key);
    switch (field.type) {
    case MetadataEditFieldType::text:
    case MetadataEditFieldType::multilineText: {
        TextInputDialogRequest request{.title = field.label,
                                       .labelText = field.label,
                                       .initialValue = value.textOr(),
                                       .allowEmpty = true,
                                       .multiline = field.type == MetadataEditFieldType::multilineText};
        const std::optional<QString> text = co_await m_environment.editText(std::move(request));
        // No answer leaves the draft alone, while an empty text is an answer and clears the field.
        // The life token comes first because the state may be gone.
        if (!life.alive() || !text || !acceptsEditorResult(draft))
            co_return;
        setState([&] { draft->setValue(field.key, *text); });
        co_return;
    }
    case MetadataEditFieldType::date: {
        // A missing or unreadable stored date opens the dialog on today.
        const std::optional<QDate> stored = parsePickerDate(value.textOr());
        DatePickerRequest request{.title = field.label,
                                  .initialDate = stored.value_or(m_environment.today()),
                                  .firstDate = firstPickableDate,
                                  .lastDate = lastPickableDate};
        const std::optional<QDate> picked = co_await m_environment.pickDate(std::move(request));
        if (!life.alive() || !picked || !acceptsEditorResult(draft))
            co_return;
        // The date is stored as text, the form that rowSubtitle shows and that parsePickerDate
        // reads on the next opening.
        setState([&] { draft->setValue(field.key, formatPickerDate(*picked)); });
        co_return;
    }
    case MetadataEditFieldType::stringList: {
        const QStringList current = metadataStringList(value);
        const std::optional<QStringList> tags = co_await m_environment.editTags(field.label, current);
        if (!life.alive() || !tags || !acceptsEditorResult(draft))
            co_return;
        setState([&] { draft->setValue(field.key, *tags); });
        co_return;
    }
    case MetadataEditFieldType::choice:
        co_await editChoice(std::move(field), draft);
        co_return;
    case MetadataEditFieldType::artwork:
        co_await editArtwork(std::move(field), draft);
        co_return;
    }
}

QCoro::Task<void> MetadataEditScreenState::editChoice(MetadataEditField field, std::shared_ptr<MetadataEditDraft> draft)
{
    if (!m_adapter)
        co_return;
    const LifeGuard::Token life = this->screenLife().token();
    MetadataChoiceRequest request{
            .title = field.label, .options = field.options, .current = draft->value(field.key).textOr()};
    const std::optional<QString> picked = co_await m_environment.pickChoice(std::move(request));
    if (!life.alive() || !picked || !acceptsEditorResult(draft))
        co_return;
    // In draft mode the pick only changes the draft and waits for Save. In the other mode it goes
    // to the server now.
    if (field.saveMode == MetadataEditSaveMode::draft) {
        setState([&] { draft->setValue(field.key, *picked); });
        co_return;
    }
    co_await saveImmediate(std::move(field), std::move(draft), *picked);
}

QCoro::Task<void> MetadataEditScreenState::saveImmediate(MetadataEditField field,
                                                         std::shared_ptr<MetadataEditDraft> draft, QString value)
{
    const LifeGuard::Token life = this->screenLife().token();
    // The adapter and item are copied because setItem may replace the members while the request
    // runs.
    const std::shared_ptr<MetadataEditAdapter> adapter = m_adapter;
    const MediaItem item = m_item;
    // Must be read before the new value goes in, since it is what a failed write restores.
    const MetadataEditValue previous = draft->value(field.key);
    // The row shows the new value at once, and the same rebuild locks the page.
    setState([&] {
        draft->setValue(field.key, value);
        m_saving = true;
    });
    // Starting from false, a throw and a refused write end in the same rollback below.
    bool written = false;
    try {
        written = co_await adapter->saveImmediateField(draft, field, value);
    } catch (...) {
        // `written` stays false.
        appLogger(lcItemActions())
                .error(QStringLiteral("Failed to update metadata field"), errorText(std::current_exception()));
    }
    if (!life.alive() || !isMounted())
        co_return;
    // setItem may have switched items during the write. m_saving is lowered regardless, or the new
    // item would stay locked, but the rollback and message are only for the item still shown.
    const bool stillCurrent = m_draft == draft && sameMedia(m_item, item);
    setState([&] {
        m_saving = false;
        // If "PG" was changed to "R" and the write failed, the field returns to "PG" only while it
        // still holds "R"; a different value is kept.
        if (!written && stillCurrent && metadataEditValueEquals(draft->value(field.key), MetadataEditValue(value)))
            draft->setValue(field.key, previous);
    });
    if (!written && stillCurrent)
        m_environment.showErrorSnackBar(m_environment.texts().metadataEdit()->metadataUpdateFailed());
}

QCoro::Task<void> MetadataEditScreenState::editArtwork(MetadataEditField field,
                                                       std::shared_ptr<MetadataEditDraft> draft)
{
    const std::shared_ptr<MetadataEditAdapter> adapter = m_adapter;
    if (!adapter)
        co_return;
    const LifeGuard::Token life = this->screenLife().token();
    // The picker reports only whether something changed, so the item has to be read again to learn
    // its present artwork.
    const bool changed = co_await m_environment.pickArtwork(adapter, draft, field);
    if (!life.alive() || !changed || !acceptsEditorResult(draft))
        co_return;
    std::optional<MediaItem> reloaded;
    try {
        reloaded = co_await adapter->reloadItem(draft);
    } catch (...) {
        appLogger(lcItemActions())
                .debug(QStringLiteral("Reloading the item's artwork failed"), errorText(std::current_exception()));
        // The artwork itself was already changed, so a failed reload is only logged and the row
        // keeps its old preview.
        co_return;
    }
    if (!life.alive() || !isMounted() || !reloaded)
        co_return;
    // The result goes into the captured draft. If the page moved to another item meanwhile, that
    // item's draft is not touched.
    setState([&] { adapter->syncReloadedItem(*draft, *reloaded); });
}

void MetadataEditScreenState::save()
{
    if (!canSave())
        return;
    runDetached(runSave(), QStringLiteral("Saving metadata failed"));
}

QCoro::Task<void> MetadataEditScreenState::runSave()
{
    // Checked again because runSave is public and can be started without save().
    if (!canSave())
        co_return;
    const std::shared_ptr<MetadataEditAdapter> adapter = m_adapter;
    const std::shared_ptr<MetadataEditDraft> draft = m_draft;
    const MediaItem item = m_item;
    const LifeGuard::Token life = this->screenLife().token();
    setState([this] { m_saving = true; });
    bool saved = false;
    try {
        saved = co_await adapter->save(draft);
    } catch (...) {
        // `saved` stays false.
        appLogger(lcItemActions())
                .error(QStringLiteral("Failed to update metadata"), errorText(std::current_exception()));
    }
    if (!life.alive() || !isMounted())
        co_return;
    // Compared before anything is reported, because the write may have outlived the item it was
    // for.
    const bool stillCurrent = m_draft == draft && sameMedia(m_item, item);
    // Must come before popPage: the guard from attachRoute refuses to leave while m_saving is
    // true.
    setState([this] { m_saving = false; });
    // Another item is on the page now, and closing it or showing a message about the old one would
    // be wrong.
    if (!stillCurrent)
        co_return;
    const auto *texts = m_environment.texts().metadataEdit();
    if (saved) {
        m_environment.showSuccessSnackBar(texts->metadataUpdated());
        // The result true tells the opener that the item changed. After a failure the page stays
        // open with the draft intact, so Save can be tried again.
        m_environment.popPage(true);
    } else {
        m_environment.showErrorSnackBar(texts->metadataUpdateFailed());
    }
}

} // namespace zorvan
