/*
 * Keeps a working copy of the favourite channels and tells the list view of each change as a move,
 * a removal or a reset. A drag or a removal alters m_favorites first; reorderRebuild() then
 * derives the display rows from it, gives them to the model's setRows() and lets the cursor
 * signals follow. Only after that do the callbacks in the inputs carry the change out of the
 * sheet. The opening coroutine at the end owns the sheet's state until the page has closed.
 */
#include "app/live_tv/screens/reorder_favorites_sheet.h"

#include "app/focus/focus_node.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/utils/async/next_turn.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace zorvan {

// ---- ReorderFavoritesModel --------------------------------------------------

int ReorderFavoritesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be one of its rows, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ReorderFavoritesModel::data(const QModelIndex &index, int role) const
{
    // Rejects an index that is out of range, has a parent or belongs to another model, so the
    // lookup below stays within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ReorderFavoriteRow &row = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return row.key;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case NumberRole:
        return row.number;
    case LogoUrlRole:
        return row.logoUrl;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReorderFavoritesModel::roleNames() const
{
    return {{KeyRole, "key"}, {TitleRole, "title"}, {NumberRole, "number"}, {LogoUrlRole, "logoUrl"}};
}

// Compares the old and new rows by key and position; when all keys match, the model keeps what it
// has. Otherwise a single move, then a single removal, is searched for by trying each one on a
// copy. Whatever fits neither, such as the first fill with rows, becomes a reset.
void ReorderFavoritesModel::setRows(QList<ReorderFavoriteRow> rows)
{
    const auto sameKeys = [](const QList<ReorderFavoriteRow> &a, const QList<ReorderFavoriteRow> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].key != b[i].key)
                return false;
        return true;
    };
    if (sameKeys(m_rows, rows))
        return;
    // One row moved to another place: tell it as a move, so the view keeps its delegates.
    if (rows.size() == m_rows.size()) {
        for (qsizetype from = 0; from < m_rows.size(); ++from) {
            for (qsizetype to = 0; to < m_rows.size(); ++to) {
                if (from == to)
                    continue;
                QList<ReorderFavoriteRow> moved = m_rows;
                moved.move(from, to);
                if (!sameKeys(moved, rows))
                    continue;
                // Qt counts the destination before the row is taken out, so a move down needs one
                // more. With A, B, C becoming B, C, A, from is 0 and to is 2, and the destination
                // is 3; a move up passes `to` unchanged.
                beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
                m_rows = std::move(rows);
                endMoveRows();
                return;
            }
        }
    }
    // One row gone.
    if (rows.size() + 1 == m_rows.size()) {
        for (qsizetype gone = 0; gone < m_rows.size(); ++gone) {
            QList<ReorderFavoriteRow> rest = m_rows;
            rest.removeAt(gone);
            if (!sameKeys(rest, rows))
                continue;
            // With A, B, C becoming A, C, the try at gone = 1 matches and row 1 alone is
            // announced. m_rows may change only between the begin and end calls, as views rely on
            // both.
            beginRemoveRows({}, int(gone), int(gone));
            m_rows = std::move(rows);
            endRemoveRows();
            return;
        }
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// ---- ReorderFavoritesSheetState ---------------------------------------------

ReorderFavoritesSheetState::ReorderFavoritesSheetState(const i18n::Translations &texts, Inputs inputs, QObject *parent)
    : QObject(parent), m_texts(texts), m_inputs(std::move(inputs)), m_favorites(m_inputs.favorites), m_rows(this)
{
    // All members, m_sections included, are set up by now, so the first fill can already notify.
    reorderRebuild();
}

ReorderFavoritesSheetState::~ReorderFavoritesSheetState() = default;

// A loaded channel supplies the title, and its number wins over the favourite's own vcn. A
// favourite whose channel isn't loaded still gets a row, titled with its stored title or, without
// one, its id.
ReorderFavoriteRow ReorderFavoritesSheetState::rowOf(const FavoriteChannel &favorite) const
{
    ReorderFavoriteRow row;
    row.key = favoriteChannelKey(favorite.source, favorite.id);
    const auto channel = m_inputs.channelsByKey.constFind(row.key);
    if (channel != m_inputs.channelsByKey.constEnd()) {
        row.title = channel->displayName(m_texts);
        row.number = channel->number.value_or(favorite.vcn.value_or(QString()));
        if (channel->thumb && m_inputs.logoUrl)
            row.logoUrl = m_inputs.logoUrl(*channel);
    } else {
        row.title = favorite.title.value_or(favorite.id);
        row.number = favorite.vcn.value_or(QString());
    }
    return row;
}

void ReorderFavoritesSheetState::reorderRebuild()
{
    QList<ReorderFavoriteRow> rows;
    rows.reserve(m_favorites.size());
    for (const FavoriteChannel &favorite : std::as_const(m_favorites))
        rows.append(rowOf(favorite));
    // The rows go in before the signals, so a view reacting to a new cursor or moving row finds
    // the model already in the matching order.
    m_rows.setRows(std::move(rows));
    m_sections.notify();
}

void ReorderFavoritesSheetState::attachList(QQuickItem *list)
{
    m_list = list;
    if (!list)
        return;
    FocusNode *node = FocusNode::of(list, true);
    QPointer<ReorderFavoritesSheetState> self(this);
    QPointer<FocusNode> guarded(node);
    // The handler is stored in the focus node, not in this object, so it holds guarded pointers
    // and ignores keys once either of the two is gone.
    node->setKeyHandler([self, guarded](const AppKeyEvent &event) {
        if (!self || !guarded)
            return KeyResult::ignored;
        return self->handleReorderKeyEvent(*guarded, event);
    });
}

void ReorderFavoritesSheetState::reorder(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= m_favorites.size() || newIndex < 0 || newIndex >= m_favorites.size()
        || oldIndex == newIndex)
        return;
    // newIndex is the place in the finished list, as QList::move takes it: moving 0 to 2 in A, B,
    // C gives B, C, A.
    m_favorites.move(oldIndex, newIndex);
    reorderRebuild();
    if (m_inputs.onSave)
        m_inputs.onSave(m_favorites);
}

void ReorderFavoritesSheetState::remove(int index)
{
    if (index < 0 || index >= m_favorites.size())
        return;
    const FavoriteChannel removed = m_favorites.takeAt(index);
    // The cursor is pulled back before the rebuild, which reports it. With three favourites and
    // the cursor on row 2, a removal leaves two, so the cursor goes to row 1.
    if (focusedIndex() >= m_favorites.size())
        setReorderCursor(int(m_favorites.size()) - 1);
    reorderRebuild();
    if (m_inputs.onRemove)
        m_inputs.onRemove(removed);
    // Comes last, so onRemove has heard of the final favourite before the sheet starts to close.
    if (m_favorites.isEmpty())
        closeReorderSheet();
}

void ReorderFavoritesSheetState::onReorderColumnActivated(int column, int index)
{
    // Column 1 is the remove button; activating the row itself, column 0, does nothing here.
    if (column == 1)
        remove(index);
}

void ReorderFavoritesSheetState::onReorderMoveConfirmed()
{
    if (m_inputs.onSave)
        m_inputs.onSave(m_favorites);
}

void ReorderFavoritesSheetState::closeReorderSheet()
{
    if (m_closed)
        return;
    // Set before the callback runs, so a second request, even one made from inside the callback,
    // returns above and onClose runs once.
    m_closed = true;
    // A copy: the callback may end this sheet.
    if (const std::function<void()> onClose = m_inputs.onClose)
        onClose();
}

QCoro::Task<void> showReorderFavoritesSheet(QQuickItem *context, const i18n::Translations &texts,
                                            ReorderFavoritesSheetState::Inputs inputs)
{
    QPointer<QQuickItem> opener(context);
    if (!opener || inputs.favorites.isEmpty())
        co_return;
    // The sheet closes through an item inside it: its list, once made. It
    // closes in the next turn, so the key or tap that asked is over before
    // the sheet and its state go.
    auto state = std::make_shared<QPointer<ReorderFavoritesSheetState>>();
    inputs.onClose = [state, onClose = std::move(inputs.onClose)] {
        // The list is fetched before the caller's onClose, since the state may be gone after it;
        // the guarded pointer then covers the wait until the next turn.
        QPointer<QQuickItem> list = *state ? (*state)->listItem() : nullptr;
        if (onClose)
            onClose();
        runInNextTurn([list] {
            if (list)
                OverlaySheetController::closeAdaptive(list);
        });
    };
    auto sheet = std::make_unique<ReorderFavoritesSheetState>(texts, std::move(inputs));
    *state = sheet.get();
    // The unique_ptr owns the sheet; without this, the QML engine could take ownership and delete
    // it as well.
    QQmlEngine::setObjectOwnership(sheet.get(), QQmlEngine::CppOwnership);
    const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue<QObject *>(sheet.get())}};
    const AdaptiveSheetOptions options{.isScrollControlled = true, .showDragHandle = true};
    // The wait keeps this coroutine's `sheet` alive while the page uses it, so `texts`, held by
    // reference, has to last until the page has closed.
    co_await OverlaySheetController::showAdaptivePage(
            opener, QUrl(QStringLiteral("qrc:/Zorvan/live_tv/screens/ReorderFavoritesSheet.qml")), properties, options);
}

} // namespace zorvan
