#pragma once

#include "app/focus/dpad_reorder_list.h"
#include "app/media/playback/live_tv_support.h"
#include "app/utils/notify_sections.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

namespace zorvan {

namespace i18n {
class Translations;
}

// One row of the reorder sheet: what it shows of a favourite.
struct ReorderFavoriteRow
{
    QString key; // the favourite key
    QString title;
    QString number; // empty when neither the channel nor the favourite has one
    QString logoUrl; // empty: the placeholder
};

// The rows of the reorder sheet in the working order, with the D-pad cursor
// and the row being moved.
class ReorderFavoritesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by ReorderFavoritesSheetState")

public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, NumberRole, LogoUrlRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ReorderFavoriteRow> &rows() const { return m_rows; }
    // Replaces the rows; a move of one row is told as a move.
    void setRows(QList<ReorderFavoriteRow> rows);

private:
    QList<ReorderFavoriteRow> m_rows;
};

// The sheet that orders the favourite channels: a working copy of the list
// that drags and D-pad moves reorder (each drop and each confirmed move hands
// the whole list to onSave) and a remove button per row (onRemove; removing
// the last row closes the sheet). The list is one focus element whose keys go
// through the D-pad reorder rules with two columns, the row and its remove
// button. ReorderFavoritesSheet.qml draws it. UI thread only.
class ReorderFavoritesSheetState : public QObject, public DpadReorderListMixin<FavoriteChannel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live TV screen")
    Q_PROPERTY(ReorderFavoritesModel *rows READ rows CONSTANT)
    Q_PROPERTY(int focusedRow READ focusedIndex NOTIFY focusedRowChanged)
    Q_PROPERTY(int focusedColumn READ focusedColumn NOTIFY focusedColumnChanged)
    Q_PROPERTY(int movingRow READ movingRow NOTIFY movingRowChanged)

public:
    struct Inputs
    {
        QList<FavoriteChannel> favorites;
        // The loaded channels under their favourite keys.
        QHash<QString, LiveTvChannel> channelsByKey;
        // The logo address of a loaded channel; empty when it has none or its
        // server is not connected.
        std::function<QString(const LiveTvChannel &)> logoUrl;
        std::function<void(const QList<FavoriteChannel> &)> onSave;
        std::function<void(const FavoriteChannel &)> onRemove;
        std::function<void()> onClose;
    };

    ReorderFavoritesSheetState(const i18n::Translations &texts, Inputs inputs, QObject *parent = nullptr);
    ~ReorderFavoritesSheetState() override;

    ReorderFavoritesModel *rows() { return &m_rows; }
    const QList<FavoriteChannel> &workingFavorites() const { return m_favorites; }
    int movingRow() const { return movingIndex().value_or(-1); }
    QQuickItem *listItem() const { return m_list.data(); }

    // The list's focus element: its keys take the reorder rules.
    Q_INVOKABLE void attachList(QQuickItem *list);
    // A drag dropped the row at `oldIndex` at `newIndex` (counted in the final list).
    Q_INVOKABLE void reorder(int oldIndex, int newIndex);
    Q_INVOKABLE void remove(int index);
    // The header's close button.
    Q_INVOKABLE void close() { closeReorderSheet(); }

Q_SIGNALS:
    // Each rebuild of the rows tells these when their values differ.
    void focusedRowChanged();
    void focusedColumnChanged();
    void movingRowChanged();

protected:
    QList<FavoriteChannel> &reorderItems() override { return m_favorites; }
    int reorderColumnCount() const override { return 2; }
    void onReorderColumnActivated(int column, int index) override;
    void onReorderMoveConfirmed() override;
    void closeReorderSheet() override;
    void reorderRebuild() override;

private:
    ReorderFavoriteRow rowOf(const FavoriteChannel &favorite) const;

    const i18n::Translations &m_texts;
    Inputs m_inputs;
    QList<FavoriteChannel> m_favorites;
    ReorderFavoritesModel m_rows;
    QPointer<QQuickItem> m_list;
    QVariantList focusedRowSection() const { return {focusedIndex()}; }
    QVariantList focusedColumnSection() const { return {focusedColumn()}; }
    QVariantList movingRowSection() const { return {movingRow()}; }
    NotifySections<ReorderFavoritesSheetState> m_sections{
            *this,
            {{&ReorderFavoritesSheetState::focusedRowSection, &ReorderFavoritesSheetState::focusedRowChanged},
             {&ReorderFavoritesSheetState::focusedColumnSection, &ReorderFavoritesSheetState::focusedColumnChanged},
             {&ReorderFavoritesSheetState::movingRowSection, &ReorderFavoritesSheetState::movingRowChanged}}};
    bool m_closed = false;
};

// Opens the sheet over `context` as an overlay sheet with scroll control and a
// drag handle (a bottom sheet where no host is near); completes once it has
// closed. The close button, Back and removing the last row close it.
QCoro::Task<void> showReorderFavoritesSheet(QQuickItem *context, const i18n::Translations &texts,
                                            ReorderFavoritesSheetState::Inputs inputs);

} // namespace zorvan
