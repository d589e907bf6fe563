/*
 * Drives the account page of a connected tracker. A screen's build() turns provider state into a
 * Content, or into nullopt when the tracker is not connected; rebuild() hands the Content to the
 * body, which passes the switches to their list model, or else schedules the page's removal. The
 * provider's change notice runs this again, so a disconnect also closes the page when it was
 * started elsewhere. Saves and disconnects run as detached tasks that can outlast the screen, so
 * their callbacks hold copies and guarded pointers instead of the screen.
 */
#include "app/trackers/screens/tracker_settings_screen.h"

#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/services/settings/settings_service.h"
#include "app/trackers/screens/tracker_library_filter_screen.h"
#include "app/trackers/services/app_trackers.h"
#include "app/trackers/services/trackers_log.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QTimer>

namespace zorvan {

namespace {

constexpr int kSyncIcon = 0xe627; // sync
constexpr int kWatchedIcon = 0xe8f4; // visibility

// Parameters are taken by value so that they live in the coroutine itself; the switch list may be
// replaced while the write is pending.
QCoro::Task<void> writeToggle(std::shared_ptr<SettingsService> settings, BoolPref pref, bool value,
                              std::function<void(bool)> onChanged)
{
    // The callback waits for the write, so the tracker is told only of a value that was stored. If
    // the write throws, the callback does not run.
    co_await settings->write(pref, value);
    if (onChanged)
        onChanged(value);
}

// Runs `then` only after a yes. The screen may be gone by the time the dialog is answered, so
// `then` must not rely on it.
QCoro::Task<void> confirmThen(QPointer<QQuickItem> view, TrackerScreensEnvironmentPtr environment,
                              ConfirmDialogRequest request, std::function<void()> then)
{
    if (!view)
        co_return;
    const bool confirmed = co_await showConfirmDialog(view, environment->texts(), std::move(request));
    if (confirmed && then)
        then();
}

} // namespace

// ---- TrackerSettingsToggles ---------------------------------------------------

TrackerSettingsToggles::TrackerSettingsToggles(QObject *parent) : QAbstractListModel(parent) {}

void TrackerSettingsToggles::setToggles(std::vector<TrackerSettingsToggle> toggles,
                                        std::shared_ptr<SettingsService> settings)
{
    // The old watches go first: their lambdas hold row numbers of the previous list and would
    // report changes for the wrong rows of the new one.
    for (const QMetaObject::Connection &watch : m_watches)
        disconnect(watch);
    m_watches.clear();
    beginResetModel();
    m_toggles = std::move(toggles);
    m_settings = std::move(settings);
    endResetModel();
    // Without settings the rows are still listed, but they read as off and cannot be flipped.
    if (!m_settings)
        return;
    for (std::size_t i = 0; i < m_toggles.size(); ++i) {
        // The row number is captured by value, as the loop variable is gone when the notice
        // arrives.
        const int row = int(i);
        m_watches.push_back(
                connect(&m_settings->listenableOf(m_toggles[i].pref), &ObservableValueBase::changed, this, [this, row] {
                    if (row < rowCount())
                        Q_EMIT dataChanged(index(row), index(row), {CheckedRole});
                }));
    }
}

int TrackerSettingsToggles::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_toggles.size());
}

QVariant TrackerSettingsToggles::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TrackerSettingsToggle &toggle = m_toggles[std::size_t(index.row())];
    switch (role) {
    case TitleRole:
        return toggle.title;
    case DescriptionRole:
        return toggle.description;
    case IconRole:
        return toggle.icon;
    case CheckedRole:
        // Read from the store on each request, with no copy in the model. A flipped switch
        // therefore shows its new state through the preference's change notice, not through
        // setChecked().
        return m_settings ? m_settings->read(toggle.pref) : false;
    default:
        return {};
    }
}

QHash<int, QByteArray> TrackerSettingsToggles::roleNames() const
{
    return {{TitleRole, "title"}, {DescriptionRole, "description"}, {IconRole, "icon"}, {CheckedRole, "checked"}};
}

void TrackerSettingsToggles::setChecked(int row, bool checked)
{
    if (!m_settings || row < 0 || row >= rowCount())
        return;
    const TrackerSettingsToggle &toggle = m_toggles[std::size_t(row)];
    // The preference and the callback are copied into the task here, so the reference into
    // m_toggles is not needed once this call returns.
    runDetached(writeToggle(m_settings, toggle.pref, checked, toggle.onChanged),
                QStringLiteral("Trackers: saving a switch failed"));
}

// ---- TrackerAccountSettingsBody ---------------------------------------------

TrackerAccountSettingsBody::TrackerAccountSettingsBody(TrackerScreensEnvironmentPtr environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment)), m_toggles(new TrackerSettingsToggles(this))
{}

void TrackerAccountSettingsBody::setContent(Content content)
{
    // The watches are tied to a service, so they are kept when only texts or switches change. An
    // empty list means none were made yet, either on the first call or because the settings were
    // not open, and so the attempt is repeated with the next content.
    const bool serviceChanged = content.service != m_service || m_filterWatches.empty();
    m_title = std::move(content.title);
    m_accountTitle = std::move(content.accountTitle);
    m_accountSubtitle = std::move(content.accountSubtitle);
    m_service = content.service;
    m_onDisconnect = std::move(content.onDisconnect);
    // The settings are fetched anew with each content, so a store opened since the last rebuild
    // reaches the switches.
    m_toggles->setToggles(std::move(content.toggles), m_environment->settings());
    if (serviceChanged)
        watchLibraryFilter();
    Q_EMIT contentChanged();
    // Sent even when the service stayed the same, because the subtitle also depends on the
    // settings being open and on the current texts.
    Q_EMIT libraryFilterChanged();
}

void TrackerAccountSettingsBody::watchLibraryFilter()
{
    // Qualified because this class has its own disconnect() without parameters, which hides the
    // one of QObject.
    for (const QMetaObject::Connection &watch : m_filterWatches)
        QObject::disconnect(watch);
    m_filterWatches.clear();
    const std::shared_ptr<SettingsService> settings = m_environment->settings();
    if (!settings)
        return;
    // Both preferences are needed, as the subtitle combines them: with one id listed, changing the
    // mode alone turns a blocked count into an allowed one.
    m_filterWatches.push_back(connect(&settings->listenableOf(SettingsService::trackerFilterModePref(m_service)),
                                      &ObservableValueBase::changed, this,
                                      &TrackerAccountSettingsBody::libraryFilterChanged));
    m_filterWatches.push_back(connect(&settings->listenableOf(SettingsService::trackerFilterIdsPref(m_service)),
                                      &ObservableValueBase::changed, this,
                                      &TrackerAccountSettingsBody::libraryFilterChanged));
}

QString TrackerAccountSettingsBody::libraryFilterSubtitle() const
{
    const std::shared_ptr<SettingsService> settings = m_environment->settings();
    if (!settings)
        return {};
    return TrackerLibraryFilterScreen::subtitleFor(*settings, m_service, m_environment->texts());
}

// The view is checked before the state is created, so nothing is allocated that no page would take
// over. The new state gets no parent, since the page will own it.
void TrackerAccountSettingsBody::openLibraryFilter()
{
    if (!m_view)
        return;
    pushTrackerPage(m_view, QStringLiteral("TrackerLibraryFilterScreen.qml"),
                    new TrackerLibraryFilterScreen(m_environment, m_service));
}

// Drops no signal connections: it runs the action of the current content, which the screens here
// fill with a confirmation followed by the provider's disconnect.
void TrackerAccountSettingsBody::disconnect()
{
    if (m_onDisconnect)
        m_onDisconnect();
}

// ---- TrackerAccountScreen -----------------------------------------------------

TrackerAccountScreen::TrackerAccountScreen(TrackerScreensEnvironmentPtr environment, QString pageTitle, QObject *parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_body(new TrackerAccountSettingsBody(m_environment, this)),
      m_pageTitle(std::move(pageTitle))
{
    // rebuild() is not called here, because build() belongs to the subclass and a virtual call
    // from this constructor would not reach it.
    if (TrackersProvider *trackers = m_environment->trackers.data())
        connect(trackers, &DisposableChangeNotifier::changed, this, &TrackerAccountScreen::rebuild);
}

TrackerAccountScreen::~TrackerAccountScreen() = default;

// The body gets the view too, as it opens the filter page from it. Until this call, confirming a
// disconnect and leaving the page both do nothing.
void TrackerAccountScreen::attachView(QQuickItem *view)
{
    m_view = view;
    m_body->setView(view);
}

void TrackerAccountScreen::rebuild()
{
    // After nullopt the body keeps its last content, so the page does not go blank in the moment
    // before it is removed.
    std::optional<TrackerAccountSettingsBody::Content> content = build();
    const bool connected = content.has_value();
    if (content)
        m_body->setContent(std::move(*content));
    // Comes after setContent(), so whoever reacts to a new connection finds the content already in
    // place.
    if (connected != m_connected) {
        m_connected = connected;
        Q_EMIT connectedChanged();
    }
    if (!connected)
        leaveSoon();
}

void TrackerAccountScreen::leaveSoon()
{
    // Several provider notices in one pass of the event loop lead to a single removal.
    if (m_leaving)
        return;
    m_leaving = true;
    // After the current frame, and only while the screen is still shown.
    QTimer::singleShot(0, this, [this] {
        m_leaving = false;
        // The state is checked again when the timer fires: a tracker that reconnected in the
        // meantime keeps its page.
        if (m_connected || !m_view)
            return;
        Navigator *navigator = Navigator::of(m_view);
        // Removes the route that holds this view, looked up at this moment, so it need not be the
        // one on top.
        if (Route *route = navigator ? navigator->routeOf(m_view) : nullptr)
            navigator->removeRoute(route);
    });
}

void TrackerAccountScreen::confirmDisconnect(QString title, QString message, std::function<void()> disconnect)
{
    ConfirmDialogRequest request;
    request.title = std::move(title);
    request.message = std::move(message);
    request.confirmText = m_environment->texts().common()->disconnect_();
    request.isDestructive = true;
    runDetached(confirmThen(m_view, m_environment, std::move(request), std::move(disconnect)),
                QStringLiteral("Trackers: the disconnect confirmation failed"));
}

// ---- TrackerSettingsScreen ----------------------------------------------------

TrackerSettingsScreen::TrackerSettingsScreen(TrackerScreensEnvironmentPtr environment, TrackerConfig config,
                                             QObject *parent)
    : TrackerAccountScreen(std::move(environment), config.label, parent), m_config(std::move(config))
{
    // Called here and not in the base class, because build() reads m_config, which is set only
    // after the base constructor has finished.
    rebuild();
}

std::optional<TrackerAccountSettingsBody::Content> TrackerSettingsScreen::build()
{
    TrackersProvider *trackers = m_environment->trackers.data();
    // A provider that went away with its profile session counts as not connected, so the page
    // closes in that case too.
    if (!trackers || !m_config.isConnected(*trackers))
        return std::nullopt;
    const i18n::Translations &texts = m_environment->texts();
    const i18n::TranslationsServices &services = *texts.services();
    const std::optional<QString> name = m_config.usernameOf(*trackers);
    TrackerAccountSettingsBody::Content content;
    content.title = m_config.label;
    // An account without a known name is shown under the tracker's label.
    content.accountTitle = name ? services.connectedAs({.username = *name}) : m_config.label;
    content.service = m_config.service;
    AppTrackers *appTrackers = m_environment->appTrackers;
    // Copied out of the configuration so that the switch's callback does not need the screen,
    // which may be closed before the write ends.
    auto setEnabled = m_config.setEnabled;
    content.toggles.push_back(TrackerSettingsToggle{m_config.scrobblePref(), kSyncIcon, services.scrobble(),
                                                    services.scrobbleDescription(),
                                                    [appTrackers, setEnabled](bool enabled) {
                                                        if (appTrackers && setEnabled)
                                                            setEnabled(*appTrackers, enabled);
                                                    }});
    const QString label = m_config.label;
    auto disconnect = m_config.disconnect;
    // Guarded because the confirmation can stay open while the provider goes; a yes given after
    // that does nothing.
    QPointer<TrackersProvider> provider(trackers);
    // `this` may be captured here because the action is stored in the body, a child of the screen.
    // The inner action leaves it out, as it runs after the dialog.
    content.onDisconnect = [this, label, disconnect, provider] {
        // The texts are fetched when the user asks to disconnect, so no reference from the time of
        // build() is held.
        const i18n::TranslationsServices &texts = *m_environment->texts().services();
        confirmDisconnect(texts.disconnectConfirm({.service = label}), texts.disconnectConfirmBody({.service = label}),
                          [disconnect, provider] {
                              if (provider && disconnect)
                                  runDetached(disconnect(*provider), QStringLiteral("Trackers: disconnect failed"));
                          });
    };
    return content;
}

// ---- TraktSettingsScreen ------------------------------------------------------

TraktSettingsScreen::TraktSettingsScreen(TrackerScreensEnvironmentPtr environment, QObject *parent)
    : TrackerAccountScreen(environment, environment->texts().trakt()->title(), parent)
{
    // Needs the finished subclass, so that rebuild() reaches this class's build().
    rebuild();
}

std::optional<TrackerAccountSettingsBody::Content> TraktSettingsScreen::build()
{
    TrackersProvider *trackers = m_environment->trackers.data();
    if (!trackers || !trackers->isConnected(TrackerService::trakt))
        return std::nullopt;
    const i18n::TranslationsTrakt &trakt = *m_environment->texts().trakt();
    const std::optional<QString> name = trackers->usernameOf(TrackerService::trakt);
    TrackerAccountSettingsBody::Content content;
    content.title = trakt.title();
    // Without a name the title falls back to the plain connected text, and title and subtitle then
    // read the same.
    content.accountTitle = name ? trakt.connectedAs({.username = *name}) : trakt.connected();
    content.accountSubtitle = trakt.connected();
    content.service = TrackerService::trakt;
    AppTrackers *appTrackers = m_environment->appTrackers;
    content.toggles.push_back(TrackerSettingsToggle{
            SettingsService::scrobblePref(TrackerService::trakt), kSyncIcon, trakt.scrobble(),
            trakt.scrobbleDescription(), [appTrackers](bool enabled) {
                // Switching scrobbling is a task of its own, started only after the preference is
                // stored, and it reports its failure separately from that of the save.
                if (appTrackers)
                    runDetached(appTrackers->trakt().setEnabled(enabled), QStringLiteral("Trakt: switching failed"));
            }});
    // This switch has its own preference, so turning scrobbling off leaves the stored watched sync
    // setting as it is.
    content.toggles.push_back(TrackerSettingsToggle{SettingsService::enableTraktWatchedSync, kWatchedIcon,
                                                    trakt.watchedSync(), trakt.watchedSyncDescription(),
                                                    [appTrackers](bool enabled) {
                                                        if (appTrackers)
                                                            appTrackers->trakt().setWatchedSyncEnabled(enabled);
                                                    }});
    QPointer<TrackersProvider> provider(trackers);
    content.onDisconnect = [this, provider] {
        const i18n::TranslationsTrakt &texts = *m_environment->texts().trakt();
        confirmDisconnect(texts.disconnectConfirm(), texts.disconnectConfirmBody(), [provider] {
            // Checked when the user confirms, not when the content is built, as the provider may
            // be gone by then.
            if (provider)
                runDetached(provider->disconnectTrakt(), QStringLiteral("Trakt: disconnect failed"));
        });
    };
    return content;
}

} // namespace zorvan
