/*
 * Turns a list of libraries into the flat header and row maps that QML draws, and feeds them to
 * the quick picker. Each setInputs call rebuilds the whole list through libraryListEntries, and
 * entriesChanged then tells the keyed model to follow it. Header and row maps share the "kind",
 * "key", "serverName" and "backend" fields.
 */
#include "app/screens/libraries/library_server_label.h"
#include "app/widgets/followed_rows.h"

#include "app/services/servers/provider_extensions.h"
#include "app/utils/enum_names.h"
#include "app/utils/library_grouping.h"

namespace zorvan {

std::optional<QString> libraryServerLabelName(const MediaLibrary &library, const std::optional<QString> &fallbackName)
{
    std::optional<QString> name = library.serverName;
    if (!name)
        name = fallbackName;
    // Tested after the fallback, so an empty fallback also gives no name.
    if (!name || name->isEmpty())
        return std::nullopt;
    return name;
}

// The group key doubles as the fallback name: a first library with no server name and group key
// "abc" gives key "server_abc" and serverName "abc".
QVariantMap libraryServerHeaderEntry(const MediaLibrary &first, const QString &groupKey)
{
    return {
            {QStringLiteral("kind"), int(LibraryQuickPickerState::EntryKind::header)},
            {QStringLiteral("key"), QStringLiteral("server_") + groupKey},
            {QStringLiteral("serverName"), libraryServerLabelName(first, groupKey).value_or(QString())},
            {QStringLiteral("backend"), enumName(first.backend)},
    };
}

// An empty selectedKey marks no row as selected. A row has no fallback name, so a missing server
// name becomes an empty string.
QVariantMap libraryRowEntry(const MediaLibrary &library, bool showServerName, const QString &selectedKey)
{
    const QString key = library.globalKey();
    return {
            {QStringLiteral("kind"), int(LibraryQuickPickerState::EntryKind::library)},
            {QStringLiteral("key"), key},
            {QStringLiteral("rowKey"), QStringLiteral("library_quick_picker_") + key},
            {QStringLiteral("name"), library.name},
            {QStringLiteral("icon"), int(libraryIcon(enumName(library.kind)).codePoint)},
            {QStringLiteral("selected"), !selectedKey.isEmpty() && key == selectedKey},
            {QStringLiteral("serverName"),
             showServerName ? libraryServerLabelName(library, std::nullopt).value_or(QString()) : QString()},
            {QStringLiteral("backend"), enumName(library.backend)},
    };
}

QVariantList libraryListEntries(const QList<MediaLibrary> &libraries, bool groupByServer, const QString &selectedKey)
{
    QVariantList entries;
    // Both callbacks append to the same local list, so the order in which they are called is the
    // order of the rows.
    buildLibraryServerEntries(
            libraries,
            [&entries](const MediaLibrary &first, const QString &key) {
                entries.append(libraryServerHeaderEntry(first, key));
            },
            [&entries, &selectedKey](const MediaLibrary &library, bool showServerName) {
                entries.append(libraryRowEntry(library, showServerName, selectedKey));
            },
            groupByServer);
    return entries;
}

LibraryQuickPickerState::LibraryQuickPickerState(QObject *parent) : QObject(parent)
{
    m_entriesModel = followedRows(this, &LibraryQuickPickerState::entries, &LibraryQuickPickerState::entriesChanged,
                                  QStringLiteral("key"));
}

// The entries are rebuilt before any signal, because the getters read m_inputs and m_entries
// directly and a listener must find the new values.
void LibraryQuickPickerState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    m_entries = libraryListEntries(m_inputs.libraries, m_inputs.groupByServer, m_inputs.selectedLibraryKey);
    Q_EMIT entriesChanged();
    Q_EMIT spinnerChanged();
    Q_EMIT emptyChanged();
    Q_EMIT emptyMessageChanged();
}

// Leaves the selected mark as it is; that moves with the next setInputs.
void LibraryQuickPickerState::choose(const QString &libraryGlobalKey)
{
    Q_EMIT librarySelected(libraryGlobalKey);
}

} // namespace zorvan
