#pragma once

#include "app/media/items/media_hub.h"
#include "app/trackers/core/tracker_service.h"
#include "app/trackers/screens/tracker_screens.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zorvan {

namespace i18n {
class Translations;
}

class SettingsService;

// A titled group of the filter screen's libraries.
struct TrackerLibraryGroup
{
    QString title;
    QList<MediaLibrary> libraries;
};

// The library filter of one tracker (TrackerLibraryFilterScreen.qml): the
// mode's hint, the mode, and a switch per library, grouped by server. A
// switch that is on means the library is in the list: blocked in blacklist
// mode, allowed in whitelist mode. Rows: a group's title (kind group), its
// libraries (kind library, with `checked`), or the one "No libraries
// available" row (kind empty). Rebuilt when the mode, the list or the
// libraries change. UI thread only.
class TrackerLibraryFilterScreen : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TrackerLibraryFilterScreenState)
    QML_UNCREATABLE("made by an account screen")
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    // 0 blacklist, 1 whitelist.
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY modeChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, TitleRole, LibraryKeyRole, CheckedRole };
    // The kind of a row, its KindRole.
    enum class Kind { group, library, empty };
    Q_ENUM(Kind)

    TrackerLibraryFilterScreen(TrackerScreensEnvironmentPtr environment, TrackerService service,
                               QObject *parent = nullptr);

    // The summary of a tracker's filter: "Syncing all libraries", "Nothing
    // syncing", "<n> blocked" or "<n> allowed", counting distinct ids.
    static QString subtitleFor(SettingsService &settings, TrackerService service, const i18n::Translations &texts);
    // The libraries grouped by server id in first-seen order, leaving out those
    // without one: one group "Libraries" for fewer than two servers, else one
    // per server named after its first library's server (its id without a name).
    static std::vector<TrackerLibraryGroup> groupByServer(const QList<MediaLibrary> &libraries,
                                                          const QString &librariesTitle);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString hint() const;
    int modeIndex() const;
    TrackerService service() const { return m_service; }

    Q_INVOKABLE void setModeIndex(int index);
    // Flips the library of `row` in or out of the list.
    Q_INVOKABLE void setChecked(int row, bool checked);

Q_SIGNALS:
    // The stored mode changed; its hint follows.
    void modeChanged();
    void hintChanged();

private:
    struct Row
    {
        Kind kind = Kind::group;
        QString title;
        QString key;
        bool checked = false;
    };

    void rebuild();

    TrackerScreensEnvironmentPtr m_environment;
    TrackerService m_service;
    std::vector<Row> m_rows;
    // The stored ids as read for this build, duplicates collapsed, in order.
    QStringList m_ids;
};

} // namespace zorvan
