/*
 * Backs the home bar by turning an environment's answers into properties, menu entries and
 * actions. The getters ask m_env again on each read, and its signals are forwarded so that
 * bindings follow. A chosen menu entry goes from handleUserMenuAction through runUserMenuAction to
 * an environment call or to one of the coroutines for refresh, log-out and profile switch. They
 * share m_isSwitchingProfile, which turns menu actions away while a switch runs. After a wait, the
 * coroutines check the bar or the screen before going on.
 */
#include "app/screens/discover_app_bar.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/translations.h"
#include "app/screens/discover_screen.h"
#include "app/services/home/discover_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QLoggingCategory>

#include <algorithm>

namespace zorvan {

Q_LOGGING_CATEGORY(lcDiscoverAppBar, "zorvan.discover.bar")

namespace {

AppLogger appBarLog()
{
    return appLogger(lcDiscoverAppBar());
}

using UserMenuAction = DiscoverAppBarState::UserMenuAction;

QVariantMap menuValue(UserMenuAction action, const QString &profileId = {})
{
    return {{QStringLiteral("action"), int(action)}, {QStringLiteral("profileId"), profileId}};
}

QVariantMap menuItem(UserMenuAction action, const QString &label, quint32 icon)
{
    return {{QStringLiteral("value"), menuValue(action)},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), icon}};
}

QVariantMap menuDivider()
{
    return {{QStringLiteral("divider"), true}};
}

} // namespace

// ---- DiscoverAppBarEnvironment ------------------------------------------------

QCoro::Task<bool> DiscoverAppBarEnvironment::switchProfile(Profile profile)
{
    Q_UNUSED(profile);
    co_return false;
}

QCoro::Task<bool> DiscoverAppBarEnvironment::confirm(QString title, QString message, QString confirmText,
                                                     bool destructive)
{
    Q_UNUSED(title);
    Q_UNUSED(message);
    Q_UNUSED(confirmText);
    Q_UNUSED(destructive);
    co_return false;
}

QCoro::Task<void> DiscoverAppBarEnvironment::logout()
{
    co_return;
}

// ---- DiscoverAppBarState --------------------------------------------------------

DiscoverAppBarState::DiscoverAppBarState(DiscoverScreenEnvironment &screen, DiscoverAppBarEnvironment &environment,
                                         QObject *parent)
    : QObject(parent), m_screen(screen), m_env(environment)
{
    // Qt calls slots in the order they were connected, so the active profile's properties are
    // announced before the list of the others. Swapping the two lines would swap that order.
    connect(&m_env, &DiscoverAppBarEnvironment::profilesChanged, this, &DiscoverAppBarState::profilesChanged);
    connect(&m_env, &DiscoverAppBarEnvironment::profilesChanged, this, &DiscoverAppBarState::otherProfilesChanged);
    connect(&m_env, &DiscoverAppBarEnvironment::serversChanged, this, &DiscoverAppBarState::serversChanged);
    connect(&m_env, &DiscoverAppBarEnvironment::companionRemoteChanged, this,
            &DiscoverAppBarState::companionRemoteChanged);
    m_otherProfileModel =
            followedRows(this, &DiscoverAppBarState::otherProfiles, &DiscoverAppBarState::otherProfilesChanged);
}

DiscoverAppBarState::~DiscoverAppBarState()
{
    // Tokens handed out earlier stop being alive here, so a coroutine that resumes later, such as
    // switchProfileFromMenu, leaves this object's members alone.
    m_life.end();
}

bool DiscoverAppBarState::isTv() const
{
    return m_screen.isTv();
}

// TV is ruled out first because a television need not report the desktop platform; without that
// test it would count as a phone and lose the bar's own actions.
bool DiscoverAppBarState::isMobile() const
{
    return !isTv() && m_screen.themePlatform() != ThemePlatform::desktop;
}

bool DiscoverAppBarState::showsTitle() const
{
    return !isMobile() && !isTv();
}

// On phones and tablets this is false even with a remote on offer, because userMenuItems lists the
// entry there instead.
bool DiscoverAppBarState::showsCompanionRemote() const
{
    return showsBarActions() && m_env.offersCompanionRemote();
}

bool DiscoverAppBarState::companionRemoteConnected() const
{
    return m_env.isCompanionRemoteConnected();
}

// Both answers are needed: the button works on the servers' object, so a Plex server online
// without that object still hides the button.
bool DiscoverAppBarState::showsServerActivities() const
{
    return !isMobile() && m_env.hasOnlinePlexServers() && m_env.servers();
}

QObject *DiscoverAppBarState::servers() const
{
    return m_env.servers();
}

std::optional<QString> DiscoverAppBarState::activeId() const
{
    const std::optional<Profile> active = m_env.activeProfile();
    return active ? std::optional<QString>(active->id()) : std::nullopt;
}

bool DiscoverAppBarState::hasActiveProfile() const
{
    return m_env.activeProfile().has_value();
}

QString DiscoverAppBarState::activeName() const
{
    const std::optional<Profile> active = m_env.activeProfile();
    return active ? active->displayName() : QString();
}

QString DiscoverAppBarState::activeAvatarUrl() const
{
    const std::optional<QString> id = activeId();
    return id ? m_env.avatarUrlFor(*id).value_or(QString()) : QString();
}

QString DiscoverAppBarState::activeAvatarThumb() const
{
    const std::optional<Profile> active = m_env.activeProfile();
    return active ? active->avatarThumbUrl().value_or(QString()) : QString();
}

bool DiscoverAppBarState::activePinProtected() const
{
    const std::optional<Profile> active = m_env.activeProfile();
    return active && active->isPinProtected();
}

QVariantList DiscoverAppBarState::otherProfiles() const
{
    const std::optional<QString> active = activeId();
    QVariantList list;
    for (const Profile &profile : m_env.profiles()) {
        // With no active profile nothing is skipped and the whole list is offered. With profiles
        // a, b and c and b active, the result is a and c, in that order.
        if (active && profile.id() == *active)
            continue;
        list.append(QVariantMap{{QStringLiteral("id"), profile.id()},
                                {QStringLiteral("displayName"), profile.displayName()},
                                {QStringLiteral("avatarUrl"), m_env.avatarUrlFor(profile.id()).value_or(QString())},
                                {QStringLiteral("avatarThumb"), profile.avatarThumbUrl().value_or(QString())},
                                {QStringLiteral("pinProtected"), profile.isPinProtected()}});
    }
    return list;
}

QVariantList DiscoverAppBarState::userMenuItems() const
{
    const i18n::Translations &texts = m_screen.texts();
    QVariantList entries;
    const QVariantList others = otherProfiles();
    for (const QVariant &other : others) {
        const QVariantMap profile = other.toMap();
        const QString id = profile.value(QStringLiteral("id")).toString();
        QVariantMap entry{{QStringLiteral("value"), menuValue(UserMenuAction::switchProfile, id)},
                          {QStringLiteral("label"), profile.value(QStringLiteral("displayName"))},
                          {QStringLiteral("profileId"), profile.value(QStringLiteral("id"))},
                          {QStringLiteral("pinProtected"), profile.value(QStringLiteral("pinProtected"))}};
        entries.append(entry);
    }
    // Without other profiles there is nothing to set apart, and the menu would otherwise open with
    // a divider.
    if (!others.isEmpty())
        entries.append(menuDivider());
    // These are the actions the bar itself shows when showsBarActions is true. The test is its
    // exact opposite, so an action is not offered in both places.
    if (isMobile()) {
        entries.append(menuItem(UserMenuAction::refresh, texts.common()->refresh(), 0xE5D5));
        entries.append(menuItem(UserMenuAction::watchTogether, texts.watchTogether()->title(), 0xEA21));
        if (m_env.offersCompanionRemote())
            entries.append(menuItem(UserMenuAction::companionRemote, texts.companionRemote()->title(), 0xF2DB));
        entries.append(menuDivider());
    }
    entries.append(menuItem(UserMenuAction::manageProfiles, texts.profiles()->sectionTitle(), 0xEA21));
    entries.append(menuItem(UserMenuAction::settings, texts.common()->settings(), 0xE8B8));
    QVariantMap logout = menuItem(UserMenuAction::logout, texts.common()->logout(), 0xE9BA);
    // The door points the other way in right-to-left layouts.
    logout.insert(QStringLiteral("mirrored"), true);
    entries.append(logout);
    return entries;
}

void DiscoverAppBarState::handleUserMenuAction(UserMenuAction action, const QString &profileId)
{
    runDetached(runUserMenuAction(action, profileId), QStringLiteral("The home user menu's action failed"));
}

QCoro::Task<void> DiscoverAppBarState::runUserMenuAction(UserMenuAction action, QString profileId)
{
    // Tested before anything else, so an action chosen during a switch is dropped, not queued, and
    // this holds for settings and log-out too.
    if (m_isSwitchingProfile)
        co_return;
    const LifeGuard::Token life = m_life.token();
    switch (action) {
    case UserMenuAction::logout:
        co_await life.guard(handleLogout());
        break;
    case UserMenuAction::manageProfiles:
        m_env.openProfilePicker();
        break;
    case UserMenuAction::settings:
        m_env.openSettings();
        break;
    case UserMenuAction::refresh:
        co_await life.guard(handleRefresh());
        break;
    case UserMenuAction::watchTogether:
        m_env.openWatchTogether();
        break;
    case UserMenuAction::companionRemote:
        openCompanionRemote();
        break;
    case UserMenuAction::switchProfile: {
        // The profile is looked up again by id because the list may have changed since the menu
        // was built; an id no longer present does nothing. It is copied out of the list before the
        // wait, so the switch owns its profile.
        const QList<Profile> profiles = m_env.profiles();
        const auto found = std::find_if(profiles.begin(), profiles.end(),
                                        [&profileId](const Profile &p) { return p.id() == profileId; });
        if (found != profiles.end()) {
            Profile profile = *found;
            co_await life.guard(switchProfileFromMenu(std::move(profile)));
        }
        break;
    }
    }
}

void DiscoverAppBarState::setSwitchingProfile(bool switching)
{
    if (m_isSwitchingProfile == switching)
        return;
    m_isSwitchingProfile = switching;
    Q_EMIT switchingProfileChanged();
}

QCoro::Task<void> DiscoverAppBarState::switchProfileFromMenu(Profile profile)
{
    // Checked here as well because this method can be called without going through the menu. A
    // second switch started meanwhile ends at once and does not clear the first one's overlay.
    if (m_isSwitchingProfile)
        co_return;
    setSwitchingProfile(true);
    const LifeGuard::Token life = m_life.token();
    DiscoverAppBarEnvironment &environment = m_env;
    // The exception is kept so that the flag is cleared on success and failure alike before the
    // caller sees the error.
    std::exception_ptr failure;
    try {
        co_await environment.switchProfile(std::move(profile));
    } catch (...) {
        failure = std::current_exception();
    }
    // A switch replaces the profile's session: the home screen may be gone.
    if (life.alive())
        setSwitchingProfile(false);
    if (failure)
        std::rethrow_exception(failure);
}

void DiscoverAppBarState::refresh()
{
    runDetached(handleRefresh(), QStringLiteral("The home refresh failed"));
}

QCoro::Task<void> DiscoverAppBarState::handleRefresh()
{
    DiscoverProvider *discover = m_screen.discover();
    if (!discover)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const DiscoverRefreshOutcome outcome = co_await life.guard(discover->refreshNow());
    // The screen may have left the window during the refresh, and the outcome is then neither
    // logged nor shown.
    if (!m_env.isMounted())
        co_return;
    // A partial failure goes only to the log, a full one to the snack bar, and a refreshed or
    // cancelled pass ends silently.
    switch (outcome) {
    case DiscoverRefreshOutcome::degraded:
        appBarLog().warning(QStringLiteral("Discover refresh completed with partial server failures"));
        break;
    case DiscoverRefreshOutcome::failed: {
        const i18n::Translations &texts = m_screen.texts();
        m_env.showErrorSnackBar(texts.errors()->unableToLoad({.context = texts.discover()->title()}));
        break;
    }
    case DiscoverRefreshOutcome::refreshed:
    case DiscoverRefreshOutcome::cancelled:
        break;
    }
}

QCoro::Task<void> DiscoverAppBarState::handleLogout()
{
    const i18n::Translations &texts = m_screen.texts();
    const LifeGuard::Token life = m_life.token();
    // The strings are built first and moved into the call, so the dialog's coroutine owns them for
    // as long as it waits. The log-out label is fetched twice because each moved string is used
    // up.
    QString title = texts.common()->logout();
    QString message = texts.messages()->logoutConfirm();
    QString confirmText = texts.common()->logout();
    const bool confirmed =
            co_await life.guard(m_env.confirm(std::move(title), std::move(message), std::move(confirmText), true));
    // A confirmation that arrives after the screen has gone is dropped, like a refusal.
    if (!confirmed || !m_env.isMounted())
        co_return;
    co_await m_env.logout();
}

void DiscoverAppBarState::openWatchTogether()
{
    m_env.openWatchTogether();
}

void DiscoverAppBarState::openCompanionRemote()
{
    // Asks again because the offer can end between showing the button and its press. The argument
    // is true on desktop and TV, false on phones and tablets.
    if (m_env.offersCompanionRemote())
        m_env.openCompanionRemote(!isMobile());
}

} // namespace zorvan
