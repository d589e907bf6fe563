/*
 * Backs the services list with a flat model whose rows are built from the tracker and Seerr
 * providers. rowsFor() turns provider state into rows; the constructor fills them once, and
 * reload() rebuilds them when a provider changes. activate() needs the page given by attachView(),
 * and opens a screen, shows a message or starts a connect. screenLeft() ends a connect still
 * waiting, and the destructor calls it as well, so it has to bear a second call.
 */
#include "app/trackers/screens/services_settings_screen.h"

#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/seerr/screens/seerr_screens.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/trackers/screens/tracker_connect_launcher.h"
#include "app/trackers/services/tracker_service_info.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/widgets/snack_bar.h"

namespace zorvan {

ServicesSettingsScreen::ServicesSettingsScreen(TrackerScreensEnvironmentPtr environment, QObject *parent)
    : QAbstractListModel(parent), m_environment(std::move(environment))
{
    // The environment itself must not be null, as it is dereferenced untested. Either provider may
    // be; the rows then simply don't follow it.
    if (TrackersProvider *trackers = m_environment->trackers.data())
        connect(trackers, &DisposableChangeNotifier::changed, this, &ServicesSettingsScreen::reload);
    if (SeerrAccountProvider *seerr = m_environment->seerr.data())
        connect(seerr, &DisposableChangeNotifier::changed, this, &ServicesSettingsScreen::reload);
    m_rows = rowsFor(m_environment->texts(), m_environment->trackers.data(), m_environment->seerr.data());
}

ServicesSettingsScreen::~ServicesSettingsScreen()
{
    screenLeft();
}

std::vector<ServicesSettingsRow> ServicesSettingsScreen::rowsFor(const i18n::Translations &texts,
                                                                 const TrackersProvider *trackers,
                                                                 const SeerrAccountProvider *seerr)
{
    const i18n::TranslationsServices &services = *texts.services();
    std::vector<ServicesSettingsRow> rows;
    for (const TrackerServiceInfo &info : TrackerServiceInfo::all(texts)) {
        ServicesSettingsRow row;
        row.service = info.service;
        row.key = enumName(info.service);
        row.label = info.label;
        row.connected = trackers && info.isConnected(*trackers);
        // The provider is dereferenced only when connected is true, which already implies that it
        // is not null.
        const std::optional<QString> name = row.connected ? info.usernameOf(*trackers) : std::nullopt;
        // The first match wins, so a connected service without a name still reads as connected.
        // With no provider the configuration can't be asked, and the row falls through to not
        // connected.
        if (name)
            row.subtitle = services.connectedAs({.username = *name});
        else if (row.connected)
            row.subtitle = texts.trakt()->connected();
        else if (trackers && !trackers->isConfigured(info.service))
            row.subtitle = services.notConfigured();
        else
            row.subtitle = services.notConnected();
        rows.push_back(std::move(row));
    }
    ServicesSettingsRow seerrRow;
    seerrRow.key = QStringLiteral("seerr");
    seerrRow.label = services.names()->seerr();
    seerrRow.connected = seerr && seerr->isSignedIn();
    const std::optional<QString> seerrName = seerr ? seerr->displayName() : std::nullopt;
    if (seerrName)
        seerrRow.subtitle = services.connectedAs({.username = *seerrName});
    else
        seerrRow.subtitle = services.notConnected();
    rows.push_back(std::move(seerrRow));
    return rows;
}

int ServicesSettingsScreen::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; answering with the full count for a valid parent would repeat the
    // list beneath every row.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ServicesSettingsScreen::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, those of another model and rows past the end, which keeps the
    // lookup below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ServicesSettingsRow &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case KeyRole:
        return row.key;
    case LabelRole:
        return row.label;
    case SubtitleRole:
        return row.subtitle;
    case ConnectedRole:
        return row.connected;
    default:
        return {};
    }
}

QHash<int, QByteArray> ServicesSettingsScreen::roleNames() const
{
    return {{KeyRole, "key"}, {LabelRole, "label"}, {SubtitleRole, "subtitle"}, {ConnectedRole, "connected"}};
}

void ServicesSettingsScreen::reload()
{
    std::vector<ServicesSettingsRow> rows =
            rowsFor(m_environment->texts(), m_environment->trackers.data(), m_environment->seerr.data());
    // A different row count can't be told through dataChanged, so the whole model is reset. With
    // equal counts the rows are replaced in place, and views keep their items and position.
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Compared before the move, which leaves rows[i] without a dependable value. The new row
        // is stored before the signal, because views read data() while handling it. When a tracker
        // signs in, its subtitle and connected flag differ, so only that row is announced.
        const bool same = rows[i].label == m_rows[i].label && rows[i].subtitle == m_rows[i].subtitle
                && rows[i].connected == m_rows[i].connected;
        m_rows[i] = std::move(rows[i]);
        if (!same)
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

void ServicesSettingsScreen::attachView(QQuickItem *view)
{
    m_view = view;
}

bool ServicesSettingsScreen::isShown() const
{
    if (m_left || !m_view)
        return false;
    // A page outside any navigator counts as shown; one inside a navigator must still have a route
    // there.
    Navigator *navigator = Navigator::of(m_view);
    return !navigator || navigator->routeOf(m_view) != nullptr;
}

void ServicesSettingsScreen::screenLeft()
{
    if (m_left)
        return;
    // Set before cancelling, so a nested or later call returns at the top and the cancel is not
    // repeated.
    m_left = true;
    // A sign-in waiting for the user ends with the screen, so another
    // service can connect.
    TrackersProvider *trackers = m_environment->trackers.data();
    if (m_connecting && trackers && trackers->connectingService())
        trackers->cancelConnect();
}

void ServicesSettingsScreen::tell(const QString &message)
{
    // The environment's own function goes first. Without it and without a page the message is
    // dropped.
    if (m_environment->showSnackBar)
        m_environment->showSnackBar(message);
    else if (m_view)
        showSnackBar(m_view, message);
}

void ServicesSettingsScreen::activate(int row)
{
    if (row < 0 || row >= int(m_rows.size()) || !m_view)
        return;
    const ServicesSettingsRow &entry = m_rows[std::size_t(row)];
    const i18n::Translations &texts = m_environment->texts();
    TrackersProvider *trackers = m_environment->trackers.data();
    if (!entry.service) {
        // Seerr: its connect screen without a session, its settings with one.
        if (!m_environment->seerr) {
            tell(texts.services()->notConfigured());
            return;
        }
        // Seerr's screens get their own environment, filled with the same provider and texts. The
        // session is not looked at here.
        auto seerr = std::make_shared<SeerrScreensEnvironment>();
        seerr->seerr = m_environment->seerr;
        seerr->texts = m_environment->texts;
        openSeerrScreen(m_view, seerr);
        return;
    }
    // Copied out of the row, as reload() may overwrite what entry refers to.
    const TrackerService service = *entry.service;
    // Being connected is tested before being configured, so a connected tracker opens its account
    // screen whatever isConfigured() says.
    if (trackers && trackers->isConnected(service)) {
        openTrackerSettingsScreen(m_view, m_environment, service);
        return;
    }
    if (!trackers || !trackers->isConfigured(service)) {
        tell(texts.services()->notConfigured());
        return;
    }
    // Set before the connect starts, because screenLeft() cancels only when this is true.
    m_connecting = true;
    // The connect can outlast this object, so the callback holds a QPointer and answers false once
    // the screen is destroyed.
    const TrackerConnectScreen screen{
            m_view, [self = QPointer<ServicesSettingsScreen>(this)] { return self && self->isShown(); }};
    connectTracker(screen, m_environment, service);
}

} // namespace zorvan
