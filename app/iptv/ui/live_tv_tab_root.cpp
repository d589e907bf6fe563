/*
 * Decides what the Live TV tab shows and runs the picker that changes it. Signals from the
 * controller, and serversChanged() from outside, lead to decide(), which works out the whole state
 * anew and announces just the parts that differ. The picker is a list model filled once in its
 * constructor; choosing a playlist or the servers goes to the controller, whose selectionChanged
 * then brings the tab up to date. Showing the picker as a sheet ties its lifetime to the sheet's
 * route.
 */
#include "app/iptv/ui/live_tv_tab_root.h"

#include "app/i18n/translations.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_screens.h"
#include "app/navigation/navigator.h"

#include "app/iptv/ui/settings/playlist_texts.h"
#include "app/iptv/ui/widgets/iptv_copy.h"
#include <QQmlComponent>

#include <QQmlEngine>
#include <QQuickItem>
#include <algorithm>

namespace zorvan {

// Rows keep a fixed order: playlists, servers, add, manage. Two playlists and a server with live
// TV give five rows; no playlists and no such server leave just the add row. A null controller
// counts as having no playlists and no selection.
LiveTvSourcePicker::LiveTvSourcePicker(IptvController *controller, bool serversOfferLiveTv, QObject *parent)
    : QAbstractListModel(parent), m_controller(controller)
{
    const QList<Playlist> playlists = controller ? controller->playlists() : QList<Playlist>();
    const std::optional<QString> selected = controller ? controller->selectedSource() : std::nullopt;
    const i18n::Translations &texts = iptvTexts(controller);
    for (const Playlist &playlist : playlists) {
        m_rows.append({.icon = Icon::playlist,
                       .title = playlist.name,
                       .subtitle = playlistKindText(texts, playlist.kind) + QStringLiteral(" · ")
                               + IptvCopy::channelCount(texts, playlist.channelCount),
                       .selected = selected == playlist.id,
                       .value = playlist.id});
    }
    // With no playlists this row is marked selected whatever the stored choice says, so a leftover
    // playlist id does not leave the picker without a mark.
    if (serversOfferLiveTv) {
        m_rows.append({.icon = Icon::server,
                       .title = texts.liveTv()->title(),
                       .subtitle = texts.iptv()->serverLiveTv(),
                       .selected = selected == LiveTvSourceValues::server() || playlists.isEmpty(),
                       .value = LiveTvSourceValues::server()});
    }
    m_rows.append({.icon = Icon::add,
                   .title = texts.iptv()->addPlaylist(),
                   .value = LiveTvSourceValues::add(),
                   .dividerBefore = true});
    if (!playlists.isEmpty()) {
        m_rows.append({.icon = Icon::manage,
                       .title = texts.iptv()->managePlaylists(),
                       .value = LiveTvSourceValues::manage()});
    }
}

// Row 0 is a valid fallback because the constructor appends the add row in every case, so the list
// is not empty.
int LiveTvSourcePicker::initialRow() const
{
    const auto selected = std::find_if(m_rows.cbegin(), m_rows.cend(), [](const Row &row) { return row.selected; });
    return selected == m_rows.cend() ? 0 : int(selected - m_rows.cbegin());
}

int LiveTvSourcePicker::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LiveTvSourcePicker::data(const QModelIndex &index, int role) const
{
    // Rejects invalid or out-of-range indexes and those with a parent, so the at() below stays in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case IconRole:
        return int(row.icon);
    case SelectedRole:
        return row.selected;
    case ValueRole:
        return row.value;
    case DividerBeforeRole:
        return row.dividerBefore;
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveTvSourcePicker::roleNames() const
{
    return {{TitleRole, "title"},       {SubtitleRole, "subtitle"}, {IconRole, "icon"},
            {SelectedRole, "selected"}, {ValueRole, "value"},       {DividerBeforeRole, "dividerBefore"}};
}

// The add and manage values are handled first because they are rows too: they would pass the
// `offered` test and be stored as a source.
LiveTvSourcePicker::Outcome LiveTvSourcePicker::choose(const QString &value)
{
    if (value == LiveTvSourceValues::add())
        return Outcome::addPlaylist;
    if (value == LiveTvSourceValues::manage())
        return Outcome::managePlaylists;
    // The value must belong to a row of this picker. A playlist added after the picker opened is
    // not among them and gives `nothing`.
    const bool offered =
            std::any_of(m_rows.cbegin(), m_rows.cend(), [&value](const Row &row) { return row.value == value; });
    if (!offered || !m_controller)
        return Outcome::nothing;
    // The choice shows at once; storing it may fail, which only the log hears of.
    m_controller->chooseSource(value);
    return Outcome::selected;
}

// The servers' answer is read before decide(), which depends on it. decide() then runs once by
// hand, so the state is right before the first signal arrives.
LiveTvTabRoot::LiveTvTabRoot(IptvController *controller, std::function<bool()> serversOfferLiveTv, QObject *parent)
    : QObject(parent), m_controller(controller), m_serversOfferLiveTv(std::move(serversOfferLiveTv))
{
    m_serverLiveTv = m_serversOfferLiveTv && m_serversOfferLiveTv();
    if (controller) {
        connect(controller, &IptvController::loadedChanged, this, &LiveTvTabRoot::decide);
        connect(controller, &IptvController::playlistsChanged, this, &LiveTvTabRoot::decide);
        connect(controller, &IptvController::selectionChanged, this, &LiveTvTabRoot::decide);
    }
    decide();
}

// Compares with the last answer, so a server change that leaves live TV as it was costs no new
// decision.
void LiveTvTabRoot::serversChanged()
{
    const bool offered = m_serversOfferLiveTv && m_serversOfferLiveTv();
    if (offered == m_serverLiveTv)
        return;
    m_serverLiveTv = offered;
    decide();
}

bool LiveTvTabRoot::isDesktop() const
{
    return m_controller && m_controller->isDesktop();
}

// Starts from the plain server screen without a pill, which is the result when the controller is
// null or IPTV is off. With IPTV on, the cases are tested in order: nothing to show at all, then
// the server screen with the pill, then the home of the chosen playlist.
void LiveTvTabRoot::decide()
{
    Content content = Content::server;
    bool pill = false;
    bool emptyLoading = false;
    QString playlistId;
    QString playlistName;
    IptvController *controller = m_controller.data();
    if (controller && controller->isEnabled()) {
        const std::optional<QString> source = controller->selectedSource();
        const std::optional<Playlist> playlist = controller->selectedPlaylist();
        // The loading line shows only until the controller has loaded; after that the same empty
        // home means there really are no playlists.
        if (controller->playlists().isEmpty() && !m_serverLiveTv) {
            content = Content::emptyHome;
            emptyLoading = !controller->loaded();
        } else if (!playlist || (m_serverLiveTv && source == LiveTvSourceValues::server())) {
            pill = true;
        } else {
            content = Content::iptvHome;
            playlistId = playlist->id;
            playlistName = playlist->name;
        }
    }
    // The differences are taken before the fields are overwritten, and the signals wait until all
    // fields are set. A slot on contentChanged can therefore read playlistId() and get the new
    // value. Leaving a playlist's home empties id and name, so playlistChanged follows as well.
    const bool contentMoved = content != m_content || emptyLoading != m_emptyLoading;
    const bool pillMoved = pill != m_showsPill;
    const bool playlistMoved = playlistId != m_playlistId || playlistName != m_playlistName;
    m_content = content;
    m_showsPill = pill;
    m_emptyLoading = emptyLoading;
    m_playlistId = playlistId;
    m_playlistName = playlistName;
    if (contentMoved)
        Q_EMIT contentChanged();
    if (pillMoved)
        Q_EMIT sourcePillChanged();
    if (playlistMoved)
        Q_EMIT playlistChanged();
}

// Away from the desktop a playlist's home does not ask for focus here, and the call goes on to the
// server screen's function. That function is optional, and calling an empty std::function would
// throw, hence the test.
void LiveTvTabRoot::focusActiveTabIfReady()
{
    // The empty home has no server screen behind it: its "Add playlist" takes the focus.
    if ((isDesktop() && showsIptvHome()) || m_content == Content::emptyHome) {
        Q_EMIT focusHomeRequested();
        return;
    }
    if (m_focusServer)
        m_focusServer();
}

// Asks the servers again instead of using m_serverLiveTv, so the rows are right even if
// serversChanged() has not been called yet.
LiveTvSourcePicker *LiveTvTabRoot::openSourcePicker(QObject *owner)
{
    return new LiveTvSourcePicker(m_controller.data(), m_serversOfferLiveTv && m_serversOfferLiveTv(), owner);
}

void LiveTvTabRoot::showSourcePicker(QQuickItem *context)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return;
    // The picker and its sheet's component live until the sheet is popped.
    auto *picker = openSourcePicker(nullptr);
    // The picker has no parent and is handed to QML, so without this the JavaScript garbage
    // collector could claim it. The page component is its child, so deleting the picker removes
    // both.
    QQmlEngine::setObjectOwnership(picker, QQmlEngine::CppOwnership);
    auto *page =
            new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/Zorvan/iptv/ui/LiveTvSourcePickerSheet.qml")), picker);
    Route *route = pushIptvSheet(context, *page, {{QStringLiteral("picker"), QVariant::fromValue<QObject *>(picker)}});
    if (!route) {
        delete picker;
        return;
    }
    // The item that opened the sheet may be destroyed while the sheet is up, so it is tracked and
    // tested before it is used to push a page.
    const QPointer<QQuickItem> from(context);
    connect(route, &Route::popped, picker, [picker, from](const QVariant &result) {
        // Deletion is deferred because choose() is still called on the picker below, and the sheet
        // being popped may still refer to it. The early return that follows is the dismissed case,
        // where the result is not a string.
        picker->deleteLater();
        if (result.typeId() != QMetaType::QString || !from)
            return;
        switch (picker->choose(result.toString())) {
        case LiveTvSourcePicker::Outcome::addPlaylist:
            pushIptvPage(from, QStringLiteral("settings/AddPlaylistScreen"));
            break;
        case LiveTvSourcePicker::Outcome::managePlaylists:
            pushIptvPage(from, QStringLiteral("settings/LiveTvSettingsScreen"));
            break;
        case LiveTvSourcePicker::Outcome::nothing:
        case LiveTvSourcePicker::Outcome::selected:
            break;
        }
    });
}

} // namespace zorvan
