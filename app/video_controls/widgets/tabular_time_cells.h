#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The cells of a time such as "1:05:09" (TabularTimeText.qml), one row per
// character, up to `cellCount`. A new text tells only the cells whose
// character changed, and adds or drops cells only when its length changes, so
// a running time relays out the one or two digits that moved, not the whole
// row. Delegates read `model.character` and `model.isDigit` (whether the cell
// holds a digit 0-9).
class TabularTimeCells : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    static constexpr int cellCount = 12;
    enum Role { CharacterRole = Qt::UserRole + 1, DigitRole };

    explicit TabularTimeCells(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    QString text() const { return m_text; }
    void setText(const QString &text);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    // The characters shown, one per row.
    QString m_cells;
};

} // namespace zorvan
