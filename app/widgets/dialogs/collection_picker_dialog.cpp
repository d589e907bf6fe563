#include "app/widgets/dialogs/collection_picker_dialog.h"

#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/translations.h"
#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/media/media_server_client.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/media_parts/item_actions_log.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

namespace zorvan {

namespace {

constexpr IconGlyph kCreateNewIcon{0xE145};
constexpr IconGlyph kSmartPlaylistIcon{0xE65F};

const QString kCreateNewKey = QString::fromUtf16(kPickerCreateNew);
const QString kFooterKey = QStringLiteral("_footer");
const QString kEntryKeyPrefix = QStringLiteral("entry:");

std::optional<QString> itemCountText(const i18n::Translations &texts, const std::optional<int> &count)
{
    if (!count)
        return std::nullopt;
    if (*count == 1)
        return texts.playlists()->oneItem();
    return texts.playlists()->itemCount({.count = *count});
}

QCoro::Task<LibraryPage<PickerEntry>> fetchCollectionEntries(const i18n::Translations *texts,
                                                             std::shared_ptr<MediaServerClient> client,
                                                             QString libraryId, int offset, int limit,
                                                             AbortController *abort)
{
    const LibraryPage<MediaItem> page = co_await client->lists().fetchCollectionsPage(libraryId, abort, limit, offset);
    LibraryPage<PickerEntry> entries{.items = {}, .totalCount = page.totalCount, .offset = page.offset};
    for (const MediaItem &collection : page.items) {
        entries.items.append(PickerEntry{.id = collection.id(),
                                         .label = collection.title().value_or(QString()),
                                         .subtitle = itemCountText(*texts, collection.childCount()),
                                         .icon = int(icons::collection.codePoint),
                                         .enabled = true});
    }
    co_return entries;
}

QCoro::Task<LibraryPage<PickerEntry>> fetchPlaylistEntries(const i18n::Translations *texts,
                                                           std::shared_ptr<MediaServerClient> client, int offset,
                                                           int limit, AbortController *abort)
{
    const LibraryPage<MediaPlaylist> page =
            co_await client->lists().fetchPlaylistsPage(abort, QStringLiteral("video"), limit, offset, false);
    LibraryPage<PickerEntry> entries{.items = {}, .totalCount = page.totalCount, .offset = page.offset};
    for (const MediaPlaylist &playlist : page.items) {
        entries.items.append(PickerEntry{.id = playlist.id,
                                         .label = playlist.name,
                                         .subtitle = itemCountText(*texts, playlist.childCount),
                                         .icon = int((playlist.smart ? kSmartPlaylistIcon : icons::playlist).codePoint),
                                         .enabled = !playlist.smart});
    }
    co_return entries;
}

} // namespace

PickerDialogScaffoldState::PickerDialogScaffoldState(const i18n::Translations &texts, PickerDialogConfig config,
                                                     AfterNextFrame afterNextFrame, QObject *parent)
    : QObject(parent),
      m_texts(texts),
      m_config(std::move(config)),
      m_afterNextFrame(std::move(afterNextFrame)),
      m_cancelText(texts.common()->cancel()),
      m_rows(QStringLiteral("key"),
             {QStringLiteral("kind"), QStringLiteral("title"), QStringLiteral("subtitle"), QStringLiteral("icon"),
              QStringLiteral("enabled"), QStringLiteral("footerKind")}),
      m_abort(std::make_unique<AbortController>())
{
    connect(&m_filter, &TextEditingController::valueChanged, this, &PickerDialogScaffoldState::filterTextChanged);
    rebuildRows();
}

PickerDialogScaffoldState::~PickerDialogScaffoldState()
{
    dispose();
    m_life.end();
}

void PickerDialogScaffoldState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_abort->abort();
}

void PickerDialogScaffoldState::start()
{
    loadNextPage();
}

PickerDialogScaffoldState::Footer PickerDialogScaffoldState::footer() const
{
    const bool everything = isEverythingLoaded();
    if (everything && !m_loading && !m_error && !m_filtered.isEmpty())
        return Footer::none;
    if (m_error)
        return Footer::error;
    if (everything && !m_loading)
        return Footer::empty;
    return Footer::spinner;
}

void PickerDialogScaffoldState::loadNextPage()
{
    if (m_disposed || m_loading || isEverythingLoaded())
        return;
    runDetached(runLoad(), QStringLiteral("Picker page load failed"));
}

QCoro::Task<void> PickerDialogScaffoldState::runLoad()
{
    const LifeGuard::Token life = m_life.token();
    m_loading = true;
    m_error.reset();
    rebuildRows();
    try {
        while (!isEverythingLoaded()) {
            QCoro::Task<LibraryPage<PickerEntry>> request =
                    m_config.fetchPage(int(m_loaded.size()), kPageSize, m_abort.get());
            LibraryPage<PickerEntry> page = co_await std::move(request);
            if (!life.alive() || m_disposed)
                co_return;
            m_loaded.append(page.items);
            // An empty page ends the list even when the server's total says
            // more: asking again would only bring the same empty page.
            m_totalCount = page.items.isEmpty() ? int(m_loaded.size()) : page.totalCount;
            applyFilter();
            rebuildRows();
            if (m_filterText.isEmpty() || page.items.isEmpty())
                break;
        }
        m_loading = false;
        rebuildRows();
    } catch (...) {
        if (!life.alive() || m_disposed)
            co_return;
        m_error = displaySafeErrorText(std::current_exception());
        m_loading = false;
        rebuildRows();
    }
    requestInitialFocus();
}

void PickerDialogScaffoldState::requestInitialFocus()
{
    if (m_initialFocusDone)
        return;
    m_initialFocusDone = true;
    const QPointer<PickerDialogScaffoldState> self(this);
    m_afterNextFrame([self] {
        if (!self || self->m_disposed)
            return;
        Q_EMIT self->focusRequested(self->m_loaded.size() < kFilterThreshold ? FirstFocus::firstItem
                                                                             : FirstFocus::filter);
    });
}

void PickerDialogScaffoldState::applyFilter()
{
    const QString needle = m_filterText.toLower();
    if (needle.isEmpty()) {
        m_filtered = m_loaded;
        return;
    }
    m_filtered.clear();
    for (const PickerEntry &entry : std::as_const(m_loaded)) {
        if (entry.label.toLower().contains(needle))
            m_filtered.append(entry);
    }
}

void PickerDialogScaffoldState::filterTextChanged()
{
    const QString text = m_filter.text();
    if (text == m_filterText)
        return;
    m_filterText = text;
    applyFilter();
    rebuildRows();
    if (!m_filterText.isEmpty() && !isEverythingLoaded())
        loadNextPage();
}

void PickerDialogScaffoldState::handleScroll(double pixels, double maxExtent)
{
    if (isEverythingLoaded() || m_loading)
        return;
    if (pixels >= maxExtent - kLoadMoreExtent)
        loadNextPage();
}

void PickerDialogScaffoldState::setFooterBuilt(bool built)
{
    m_footerBuilt = built;
    loadFromFooterAfterFrame();
}

void PickerDialogScaffoldState::loadFromFooterAfterFrame()
{
    if (!m_footerBuilt || m_disposed || footer() != Footer::spinner || m_loading || isEverythingLoaded())
        return;
    const QPointer<PickerDialogScaffoldState> self(this);
    m_afterNextFrame([self] {
        if (self)
            self->loadNextPage();
    });
}

QVariant PickerDialogScaffoldState::resultForRow(const QString &key) const
{
    if (key == kCreateNewKey)
        return kCreateNewKey;
    if (!key.startsWith(kEntryKeyPrefix))
        return {};
    const QString id = key.mid(kEntryKeyPrefix.size());
    for (const PickerEntry &entry : m_filtered) {
        if (entry.id == id)
            return entry.enabled ? QVariant(entry.id) : QVariant();
    }
    return {};
}

void PickerDialogScaffoldState::rebuildRows()
{
    QVariantList rows;
    rows.reserve(m_filtered.size() + 2);
    rows.append(QVariantMap{{QStringLiteral("key"), kCreateNewKey},
                            {QStringLiteral("kind"), int(RowKind::create)},
                            {QStringLiteral("title"), m_texts.common()->createNew()},
                            {QStringLiteral("subtitle"), QString()},
                            {QStringLiteral("icon"), int(kCreateNewIcon.codePoint)},
                            {QStringLiteral("enabled"), true},
                            {QStringLiteral("footerKind"), int(Footer::none)}});
    QSet<QString> seen;
    for (const PickerEntry &entry : std::as_const(m_filtered)) {
        // Rows are keyed by id: a server repeating an entry shows it once.
        if (seen.contains(entry.id))
            continue;
        seen.insert(entry.id);
        rows.append(QVariantMap{{QStringLiteral("key"), kEntryKeyPrefix + entry.id},
                                {QStringLiteral("kind"), int(RowKind::entry)},
                                {QStringLiteral("title"), entry.label},
                                {QStringLiteral("subtitle"), entry.subtitle.value_or(QString())},
                                {QStringLiteral("icon"), entry.icon},
                                {QStringLiteral("enabled"), entry.enabled},
                                {QStringLiteral("footerKind"), int(Footer::none)}});
    }
    const Footer kind = footer();
    if (kind != Footer::none) {
        QString text;
        if (kind == Footer::error)
            text = m_texts.messages()->errorLoading({.error = m_error.value_or(QString())});
        else if (kind == Footer::empty)
            text = m_config.emptyMessage;
        rows.append(QVariantMap{{QStringLiteral("key"), kFooterKey},
                                {QStringLiteral("kind"), int(RowKind::footer)},
                                {QStringLiteral("title"), text},
                                {QStringLiteral("subtitle"), QString()},
                                {QStringLiteral("icon"), 0},
                                {QStringLiteral("enabled"), kind == Footer::error},
                                {QStringLiteral("footerKind"), int(kind)}});
    }
    m_rows.setItems(rows);
    m_sections.notify();
    loadFromFooterAfterFrame();
}

PickerDialogConfig collectionSelectionDialog(const i18n::Translations &texts, std::shared_ptr<MediaServerClient> client,
                                             QString libraryId)
{
    const i18n::Translations *textsPtr = &texts;
    return PickerDialogConfig{
            .title = texts.collections()->selectCollection(),
            .filterHint = texts.collections()->searchCollections(),
            .emptyMessage = texts.libraries()->noCollections(),
            .fetchPage =
                    [textsPtr, client, libraryId](int offset, int limit, AbortController *abort) {
                        return fetchCollectionEntries(textsPtr, client, libraryId, offset, limit, abort);
                    },
    };
}

PickerDialogConfig playlistSelectionDialog(const i18n::Translations &texts, std::shared_ptr<MediaServerClient> client)
{
    const i18n::Translations *textsPtr = &texts;
    return PickerDialogConfig{
            .title = texts.playlists()->selectPlaylist(),
            .filterHint = texts.playlists()->searchPlaylists(),
            .emptyMessage = texts.playlists()->noPlaylists(),
            .fetchPage =
                    [textsPtr, client](int offset, int limit, AbortController *abort) {
                        return fetchPlaylistEntries(textsPtr, client, offset, limit, abort);
                    },
    };
}

QCoro::Task<std::optional<QString>> showPickerDialog(QQuickItem *context, const i18n::Translations &texts,
                                                     PickerDialogConfig config)
{
    Navigator &navigator = dialogNavigatorFor(context);
    QQmlEngine *engine = qmlEngine(context);
    if (!engine)
        engine = qmlEngine(&navigator);
    if (!engine)
        throw StateError(QStringLiteral("The picker's caller is not part of a QML scene"));
    const QPointer<QQuickItem> view(&navigator);
    auto afterNextFrame = [view](std::function<void()> step) {
        QQuickWindow *window = view ? view->window() : nullptr;
        FocusManager *focus = window ? FocusManager::of(*window) : nullptr;
        if (!focus) {
            runInNextTurn(std::move(step));
            return;
        }
        focus->frames().addPostFrameCallback(std::move(step));
        focus->frames().scheduleFrame();
    };
    auto state = std::make_unique<PickerDialogScaffoldState>(texts, std::move(config), afterNextFrame);
    QQmlComponent component(engine, widgetsFile(QStringLiteral("dialogs/PickerDialog.qml")));
    const QVariantMap properties{{QStringLiteral("picker"), QVariant::fromValue<QObject *>(state.get())}};
    Route *route = pushScopedDialog(context, component, properties, ScopedDialogOptions{});
    PickerDialogScaffoldState *owned = state.release();
    owned->setParent(route->item());
    // The dialog's going aborts what it still loads.
    QObject::connect(route, &Route::popped, owned, [owned] { owned->dispose(); });
    owned->start();
    const SharedFuture<QVariant> result = route->result();
    const QVariant chosen = co_await result;
    if (chosen.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return chosen.toString();
}

} // namespace zorvan
