#pragma once

#include "app/media/items/media_hub.h"
#include "app/widgets/keyed_list_model.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// The name LibraryServerLabel.qml shows beside a library: its server name, or
// `fallbackName` when it has none; none (the label is an empty box) when
// neither is a non-empty text.
std::optional<QString> libraryServerLabelName(const MediaLibrary &library, const std::optional<QString> &fallbackName);

// One line of a library list as LibraryQuickPickerSheet.qml and the library
// menus draw it: a server header or a library row (its "kind" a
// LibraryQuickPickerState::EntryKind).
QVariantMap libraryServerHeaderEntry(const MediaLibrary &first, const QString &groupKey);
QVariantMap libraryRowEntry(const MediaLibrary &library, bool showServerName, const QString &selectedKey);

// The entries of the list (buildLibraryServerEntries) as view rows.
QVariantList libraryListEntries(const QList<MediaLibrary> &libraries, bool groupByServer, const QString &selectedKey);

// The sheet the main screen opens to jump to another library: its header,
// then a spinner while the first load runs with nothing to list, the empty
// message when there is nothing, else the rows of `libraryListEntries`.
// Choosing a row reports the library's global key. UI thread only.
class LibraryQuickPickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    // New inputs emit every signal.
    Q_PROPERTY(zorvan::KeyedListModel *entries READ entriesModel CONSTANT)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY spinnerChanged)
    Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyMessageChanged)

public:
    // An entry's "kind": a server header or a library row.
    enum class EntryKind { header, library };
    Q_ENUM(EntryKind)

    struct Inputs
    {
        // Already without the hidden ones, in the provider's order.
        QList<MediaLibrary> libraries;
        QString selectedLibraryKey;
        bool isLoading = false;
        bool groupByServer = true;
        QString emptyMessage;
    };

    explicit LibraryQuickPickerState(QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    QVariantList entries() const { return m_entries; }
    KeyedListModel *entriesModel() const { return m_entriesModel; }
    bool showsSpinner() const { return m_inputs.isLoading && m_inputs.libraries.isEmpty(); }
    bool showsEmpty() const { return !m_inputs.isLoading && m_inputs.libraries.isEmpty(); }
    QString emptyMessage() const { return m_inputs.emptyMessage; }

    Q_INVOKABLE void choose(const QString &libraryGlobalKey);

Q_SIGNALS:
    void entriesChanged();
    void spinnerChanged();
    void emptyChanged();
    void emptyMessageChanged();
    void librarySelected(const QString &libraryGlobalKey);

private:
    Inputs m_inputs;
    QVariantList m_entries;
    KeyedListModel *m_entriesModel = nullptr;
};

} // namespace zorvan
