/*
 * Builds the row list of one tracker's library filter from two stored preferences, the mode and
 * the id list, plus the libraries. rebuild() collapses the ids, groups the libraries by server and
 * swaps in fresh rows; it runs again on change notices from the preferences and the libraries
 * provider. Edits go back through the preferences: a mode change is only saved and returns as a
 * notice, while a switch also updates its row and m_ids ahead of the save. The summary text is
 * static, so an account page can show it without building this model.
 */
#include "app/trackers/screens/tracker_library_filter_screen.h"

#include "app/i18n/translations.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/settings/settings_service.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/task_helpers.h"

#include <QSet>

namespace zorvan {

namespace {

// Keeps the first occurrence of an id and its position: a stored list of a, b, a gives a, b. The
// set only speeds up the lookup; the order comes from the list.
QStringList distinctIds(const QStringList &stored)
{
    QStringList ids;
    QSet<QString> seen;
    for (const QString &id : stored) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        ids.append(id);
    }
    return ids;
}

} // namespace

TrackerLibraryFilterScreen::TrackerLibraryFilterScreen(TrackerScreensEnvironmentPtr environment, TrackerService service,
                                                       QObject *parent)
    : QAbstractListModel(parent), m_environment(std::move(environment)), m_service(service)
{
    if (const std::shared_ptr<SettingsService> settings = m_environment->settings()) {
        // modeIndex() and hint() read the stored mode on demand and keep no copy, so these signals
        // are what makes QML read them again.
        connect(&settings->listenableOf(SettingsService::trackerFilterModePref(service)), &ObservableValueBase::changed,
                this, [this] {
                    rebuild();
                    Q_EMIT modeChanged();
                    Q_EMIT hintChanged();
                });
        connect(&settings->listenableOf(SettingsService::trackerFilterIdsPref(service)), &ObservableValueBase::changed,
                this, &TrackerLibraryFilterScreen::rebuild);
    }
    if (LibrariesProvider *libraries = m_environment->libraries.data())
        connect(libraries, &DisposableChangeNotifier::changed, this, &TrackerLibraryFilterScreen::rebuild);
    rebuild();
}

QString TrackerLibraryFilterScreen::subtitleFor(SettingsService &settings, TrackerService service,
                                                const i18n::Translations &texts)
{
    const i18n::TranslationsServicesLibraryFilter &filter = *texts.services()->libraryFilter();
    const TrackerLibraryFilterMode mode = settings.read(SettingsService::trackerFilterModePref(service));
    // Counts stored ids, including those of libraries that are not listed at the moment. With a,
    // b, a stored in blacklist mode the text reports 2 blocked.
    const qsizetype count = distinctIds(settings.read(SettingsService::trackerFilterIdsPref(service))).size();
    const bool whitelist = mode == TrackerLibraryFilterMode::whitelist;
    // An empty list means opposite things: a blacklist without ids blocks nothing, a whitelist
    // without ids lets nothing through.
    if (count == 0)
        return whitelist ? filter.subtitleNoneSyncing() : filter.subtitleAllSyncing();
    const QString n = QString::number(count);
    return whitelist ? filter.subtitleAllowed({.count = n}) : filter.subtitleBlocked({.count = n});
}

std::vector<TrackerLibraryGroup> TrackerLibraryFilterScreen::groupByServer(const QList<MediaLibrary> &libraries,
                                                                           const QString &librariesTitle)
{
    std::vector<TrackerLibraryGroup> byServer;
    // Runs parallel to byServer: the id at position i belongs to the group at position i, so both
    // must be appended together. Libraries of servers s1, s2, s1 give two groups, s1 with two
    // libraries and s2 with one.
    QStringList serverIds;
    for (const MediaLibrary &library : libraries) {
        if (!library.serverId || library.serverId->isEmpty())
            continue;
        const qsizetype at = serverIds.indexOf(*library.serverId);
        if (at < 0) {
            serverIds.append(*library.serverId);
            // The first library seen of a server decides the group's title; a later one with a
            // different or missing name does not change it.
            const bool named = library.serverName && !library.serverName->isEmpty();
            byServer.push_back({named ? *library.serverName : *library.serverId, {library}});
        } else {
            byServer[std::size_t(at)].libraries.append(library);
        }
    }
    if (byServer.size() >= 2)
        return byServer;
    // With a single server its name is dropped in favour of the general title, since there is
    // nothing to tell apart.
    TrackerLibraryGroup single{librariesTitle, {}};
    for (const TrackerLibraryGroup &group : byServer)
        single.libraries.append(group.libraries);
    return {single};
}

void TrackerLibraryFilterScreen::rebuild()
{
    const i18n::Translations &texts = m_environment->texts();
    const i18n::TranslationsServicesLibraryFilter &filter = *texts.services()->libraryFilter();
    const std::shared_ptr<SettingsService> settings = m_environment->settings();
    // Read before the rows are made, because their checked state is looked up in it. It also
    // becomes the base for the next setChecked().
    m_ids = settings ? distinctIds(settings->read(SettingsService::trackerFilterIdsPref(m_service))) : QStringList();
    QList<MediaLibrary> libraries;
    // A set libraryList wins even when it returns nothing; the provider is asked only when no
    // function was given.
    if (m_environment->libraryList)
        libraries = m_environment->libraryList();
    else if (m_environment->libraries)
        libraries = m_environment->libraries->libraries();
    std::vector<Row> rows;
    if (libraries.isEmpty()) {
        rows.push_back({Kind::group, filter.libraries(), {}, false});
        rows.push_back({Kind::empty, filter.noLibraries(), {}, false});
    } else {
        for (const TrackerLibraryGroup &group : groupByServer(libraries, filter.libraries())) {
            rows.push_back({Kind::group, group.title, {}, false});
            for (const MediaLibrary &library : group.libraries) {
                const QString key = library.globalKey();
                // The stored ids are compared with the library's global key, and the same key is
                // kept in the row so that setChecked() can store it later.
                rows.push_back({Kind::library, library.name, key, m_ids.contains(key)});
            }
        }
    }
    // The rows are finished before the reset starts, so views see either the old list or the new
    // one and the bracket holds nothing but the swap.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int TrackerLibraryFilterScreen::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TrackerLibraryFilterScreen::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, out-of-range and child indexes as well as those of another model, which
    // makes the unchecked row access below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case KindRole:
        return int(row.kind);
    case TitleRole:
        return row.title;
    case LibraryKeyRole:
        return row.key;
    case CheckedRole:
        return row.checked;
    default:
        return {};
    }
}

QHash<int, QByteArray> TrackerLibraryFilterScreen::roleNames() const
{
    return {{KindRole, "kind"}, {TitleRole, "title"}, {LibraryKeyRole, "libraryKey"}, {CheckedRole, "checked"}};
}

QString TrackerLibraryFilterScreen::hint() const
{
    const i18n::TranslationsServicesLibraryFilter &filter = *m_environment->texts().services()->libraryFilter();
    return modeIndex() == 1 ? filter.modeHintWhitelist() : filter.modeHintBlacklist();
}

int TrackerLibraryFilterScreen::modeIndex() const
{
    const std::shared_ptr<SettingsService> settings = m_environment->settings();
    if (!settings)
        return 0;
    return settings->read(SettingsService::trackerFilterModePref(m_service)) == TrackerLibraryFilterMode::whitelist ? 1
                                                                                                                    : 0;
}

void TrackerLibraryFilterScreen::setModeIndex(int index)
{
    const std::shared_ptr<SettingsService> settings = m_environment->settings();
    // Choosing the current mode again writes nothing. Without settings modeIndex() gives 0, but
    // the call has already returned by then.
    if (!settings || index < 0 || index > 1 || index == modeIndex())
        return;
    // The list stays as it is; only its meaning changes.
    const TrackerLibraryFilterMode mode =
            index == 1 ? TrackerLibraryFilterMode::whitelist : TrackerLibraryFilterMode::blacklist;
    // No signal is sent from here: modeChanged() and hintChanged() follow from the preference's
    // own change notice.
    runDetached(settings->write(SettingsService::trackerFilterModePref(m_service), mode),
                QStringLiteral("Trackers: saving the library filter mode failed"));
}

void TrackerLibraryFilterScreen::setChecked(int row, bool checked)
{
    const std::shared_ptr<SettingsService> settings = m_environment->settings();
    // Titles and the empty row carry no key, so only a library row may reach the list.
    if (!settings || row < 0 || row >= int(m_rows.size()) || m_rows[std::size_t(row)].kind != Kind::library)
        return;
    const QString key = m_rows[std::size_t(row)].key;
    // Starts from all the ids, not from the visible rows, so ids of unlisted libraries survive the
    // save. With a stored, switching b and then c on before the first write lands makes the second
    // write a, b, c.
    QStringList ids = m_ids;
    if (checked && !ids.contains(key))
        ids.append(key);
    else if (!checked)
        ids.removeAll(key);
    // The row shows the flip at once, and a flip before the write lands
    // builds on this one; the preference's change rebuilds the rows.
    m_ids = ids;
    m_rows[std::size_t(row)].checked = checked;
    // Naming the role keeps views from reading the row's title and key again.
    Q_EMIT dataChanged(index(row), index(row), {CheckedRole});
    runDetached(settings->write(SettingsService::trackerFilterIdsPref(m_service), ids),
                QStringLiteral("Trackers: saving the library filter failed"));
}

} // namespace zorvan
