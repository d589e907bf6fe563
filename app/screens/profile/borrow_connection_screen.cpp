#include "app/screens/profile/borrow_connection_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/i18n/translations.h"
#include "app/profiles/profile_registry.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/plex/plex_home_switch.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/profiles/profile_activation.h"
#include "app/services/services_log.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>

namespace zorvan {

namespace {

const AppLogger &borrowConnectionScreenLog()
{
    static const AppLogger logger = appLogger(lcProfileSwitch());
    return logger;
}

using NamedPinPrompt = std::function<QCoro::Task<std::optional<QString>>(QString, std::optional<QString>)>;

QCoro::Task<std::optional<QString>> askPin(NamedPinPrompt prompt, QString displayName,
                                           std::optional<QString> errorMessage)
{
    if (!prompt)
        co_return std::nullopt;
    co_return co_await prompt(std::move(displayName), std::move(errorMessage));
}

// The Plex Home PIN prompt: the PIN dialog titled with the source's name.
PlexPinPrompt pinPromptFor(NamedPinPrompt prompt, QString displayName)
{
    return [prompt = std::move(prompt), displayName = std::move(displayName)](std::optional<QString> errorMessage) {
        return askPin(prompt, displayName, std::move(errorMessage));
    };
}

QString candidateKey(const QString &connectionId, const QString &userIdentifier)
{
    return connectionId + u'/' + userIdentifier;
}

} // namespace

QString BorrowCandidate::connectionLabel() const
{
    if (const JellyfinConnection *jellyfin = connection.jellyfin())
        return jellyfin->serverName;
    return connection.displayName();
}

QCoro::Task<std::vector<BorrowCandidate>> loadBorrowCandidates(BorrowSources sources, Profile target)
{
    co_await sources.plexHome.start();
    const std::vector<ProfileConnection> links = co_await sources.links.listAll();
    const std::vector<Connection> connections = co_await sources.connections.list();
    const std::vector<Profile> stored = co_await sources.profiles.list();
    const std::shared_ptr<StorageService> storage = co_await sources.storage();

    ConnectionsById byId;
    for (const Connection &connection : connections)
        byId.insert(connection.id(), connection);
    const PlexHomeUsersByConnection plexHomeUsers = sources.plexHome.current();
    const QList<Profile> merged =
            mergeLocalWithPlexHome(byId, QList<Profile>(stored.begin(), stored.end()), plexHomeUsers, *storage);

    QSet<QString> owned;
    for (const ProfileConnection &link : links) {
        if (link.profileId == target.id())
            owned.insert(link.connectionId);
    }
    if (const PlexHomeProfile *home = target.plexHome())
        owned.insert(home->parentConnectionId);

    std::vector<BorrowCandidate> candidates;
    QSet<QString> taken;
    // Every Home user of an account the target does not have.
    for (const Profile &profile : merged) {
        const PlexHomeProfile *home = profile.plexHome();
        if (profile.id() == target.id() || !home)
            continue;
        if (home->parentConnectionId.isEmpty() || !home->plexHomeUserUuid || home->plexHomeUserUuid->isEmpty())
            continue;
        if (owned.contains(home->parentConnectionId) || !byId.contains(home->parentConnectionId))
            continue;
        const QString key = candidateKey(home->parentConnectionId, *home->plexHomeUserUuid);
        if (taken.contains(key))
            continue;
        taken.insert(key);
        candidates.push_back({.profile = profile,
                              .link = ProfileConnection{.profileId = profile.id(),
                                                        .connectionId = home->parentConnectionId,
                                                        .userToken = std::nullopt,
                                                        .userIdentifier = *home->plexHomeUserUuid,
                                                        .isDefault = false,
                                                        .tokenAcquiredAt = std::nullopt,
                                                        .lastUsedAt = std::nullopt},
                              .connection = *byId.constFind(home->parentConnectionId)});
    }
    // Then every other profile's link to a connection the target does not have.
    QHash<QString, const Profile *> profilesById;
    for (const Profile &profile : merged)
        profilesById.insert(profile.id(), &profile);
    for (const ProfileConnection &link : links) {
        if (link.profileId == target.id() || owned.contains(link.connectionId) || !byId.contains(link.connectionId))
            continue;
        const Profile *source = profilesById.value(link.profileId);
        if (!source)
            continue;
        const QString key = candidateKey(link.connectionId, link.userIdentifier);
        if (taken.contains(key))
            continue;
        taken.insert(key);
        candidates.push_back({.profile = *source, .link = link, .connection = *byId.constFind(link.connectionId)});
    }
    co_return candidates;
}

BorrowConnectionScreenState::BorrowConnectionScreenState(Profile target, bool popOnBorrow, BorrowSources sources,
                                                         const i18n::Translations &texts, BorrowConnectionHooks hooks,
                                                         QObject *parent)
    : QObject(parent),
      m_target(std::move(target)),
      m_popOnBorrow(popOnBorrow),
      m_sources(std::move(sources)),
      m_texts(texts),
      m_hooks(std::move(hooks))
{
    m_candidatesModel = followedRows(this, &BorrowConnectionScreenState::candidatesForQml,
                                     &BorrowConnectionScreenState::candidatesChanged);
}

BorrowConnectionScreenState::~BorrowConnectionScreenState()
{
    m_life.end();
}

bool BorrowConnectionScreenState::isMounted() const
{
    return !m_life.ended() && (!m_hooks.isMounted || m_hooks.isMounted());
}

BorrowConnectionScreenState::View BorrowConnectionScreenState::status() const
{
    switch (m_status) {
    case Status::loading:
        return View::loading;
    case Status::failed:
        return View::failed;
    case Status::listed:
        break;
    }
    return m_candidates.empty() ? View::empty : View::listed;
}

QVariantList BorrowConnectionScreenState::candidatesForQml() const
{
    QVariantList rows;
    for (const BorrowCandidate &candidate : m_candidates) {
        rows.append(QVariantMap{
                {QStringLiteral("backend"), mediaBackendId(candidate.connection.backend())},
                {QStringLiteral("label"), candidate.connectionLabel()},
                {QStringLiteral("from"),
                 m_texts.profiles()->borrowFromProfile({.displayName = candidate.profile.displayName()})},
                {QStringLiteral("locked"), candidate.profile.isPinProtected()},
                {QStringLiteral("as"),
                 candidate.connection.plexAccount()
                         ? m_texts.profiles()->connectionAs({.displayName = candidate.profile.displayName()})
                         : QString()},
        });
    }
    return rows;
}

void BorrowConnectionScreenState::start()
{
    runDetached(loadCandidates(), QStringLiteral("Borrow candidate load failed"), LogLevel::debug);
}

QCoro::Task<void> BorrowConnectionScreenState::loadCandidates()
{
    const LifeGuard::Token load = m_life.begin();
    if (m_status != Status::loading) {
        m_status = Status::loading;
        Q_EMIT statusChanged();
    }
    std::vector<BorrowCandidate> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await loadBorrowCandidates(m_sources, m_target);
    } catch (...) {
        failure = std::current_exception();
        appLogger(lcProfileSwitch()).warning(QStringLiteral("Borrow candidate load failed"), errorText(failure));
    }
    if (!load.alive() || !isMounted())
        co_return;
    m_candidates = std::move(loaded);
    m_status = failure ? Status::failed : Status::listed;
    Q_EMIT statusChanged();
    Q_EMIT candidatesChanged();
}

void BorrowConnectionScreenState::retry()
{
    runDetached(loadCandidates(), QStringLiteral("Borrow candidate load failed"), LogLevel::debug);
}

void BorrowConnectionScreenState::requestBorrow(int index)
{
    if (m_borrowing || index < 0 || index >= int(m_candidates.size()))
        return;
    runDetached(borrow(m_candidates[size_t(index)]), QStringLiteral("Borrow failed"));
}

void BorrowConnectionScreenState::setBorrowing(bool borrowing)
{
    if (borrowing == m_borrowing)
        return;
    m_borrowing = borrowing;
    Q_EMIT borrowingChanged();
}

QCoro::Task<void> BorrowConnectionScreenState::borrow(BorrowCandidate candidate)
{
    if (m_borrowing)
        co_return;
    setBorrowing(true);
    const LifeGuard::Token life = m_life.token();
    try {
        const bool allowed = co_await verifySourcePin(candidate);
        if (allowed && life.alive()) {
            if (candidate.connection.plexAccount())
                co_await life.guard(borrowPlex(candidate));
            else
                co_await life.guard(borrowJellyfin(candidate));
        }
    } catch (...) {
        borrowConnectionScreenLog().warning(QStringLiteral("Borrow failed"), errorText(std::current_exception()));
        if (life.alive() && isMounted() && m_hooks.showError)
            m_hooks.showError(m_texts.profiles()->borrowFailed());
    }
    if (!life.alive() || !isMounted())
        co_return;
    setBorrowing(false);
    runDetached(loadCandidates(), QStringLiteral("Borrow candidate load failed"), LogLevel::debug);
}

QCoro::Task<bool> BorrowConnectionScreenState::verifySourcePin(BorrowCandidate candidate)
{
    const Profile &source = candidate.profile;
    if (!source.isPinProtected())
        co_return true;
    const LifeGuard::Token life = m_life.token();
    if (source.isLocal()) {
        if (!m_hooks.promptPin)
            co_return false;
        const std::optional<QString> pin = co_await m_hooks.promptPin(source.displayName(), std::nullopt);
        if (!pin || !life.alive())
            co_return false;
        const std::shared_ptr<StorageService> storage = co_await life.guard(m_sources.storage());
        const PinTry attempt = co_await life.guard(tryLocalProfilePin(*storage, source, *pin));
        if (attempt.accepted)
            co_return true;
        if (isMounted() && m_hooks.showError)
            m_hooks.showError(pinTryErrorText(m_texts, attempt, m_texts.profiles()->incorrectPin()));
        co_return false;
    }
    // A Plex Home source: Plex asks the Home user's PIN while minting a Plex
    // borrow; for a Jellyfin borrow only Plex can check it, by a mint whose
    // token is thrown away.
    if (candidate.connection.plexAccount())
        co_return true;
    const PlexHomeProfile *home = source.plexHome();
    if (!home || home->parentConnectionId.isEmpty() || !home->plexHomeUserUuid || home->plexHomeUserUuid->isEmpty())
        co_return false;
    const std::optional<PlexAccountConnection> account =
            co_await life.guard(m_sources.connections.getPlexAccount(home->parentConnectionId));
    if (!account) {
        if (isMounted() && m_hooks.showError)
            m_hooks.showError(m_texts.profiles()->sourceProfileMissingParentAccount());
        co_return false;
    }
    const QString name = source.displayName();
    PlexPinPrompt pinPrompt = pinPromptFor(m_hooks.promptPin, name);
    const PlexHomeSwitchResult result = co_await life.guard(mintPlexHomeUserToken(
            *account, *home->plexHomeUserUuid, name, std::move(pinPrompt), true, m_sources.plexAccounts, m_texts));
    if (result.status == PlexHomeSwitchStatus::success)
        co_return true;
    if (result.status == PlexHomeSwitchStatus::failed && isMounted() && m_hooks.showError)
        m_hooks.showError(m_texts.profiles()->failedToVerifyPin());
    co_return false;
}

QCoro::Task<void> BorrowConnectionScreenState::borrowPlex(BorrowCandidate candidate)
{
    const PlexAccountConnection *account = candidate.connection.plexAccount();
    if (!account)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const QString name = candidate.profile.displayName();
    const PlexHomeProfile *home = candidate.profile.plexHome();
    const bool requirePin = home && home->plexProtected;
    PlexPinPrompt pinPrompt = pinPromptFor(m_hooks.promptPin, name);
    const PlexHomeSwitchResult result = co_await life.guard(
            mintPlexHomeUserToken(*account, candidate.link.userIdentifier, name, std::move(pinPrompt), requirePin,
                                  m_sources.plexAccounts, m_texts, &m_sources.links, m_target.id()));
    switch (result.status) {
    case PlexHomeSwitchStatus::success:
        finishBorrow();
        break;
    case PlexHomeSwitchStatus::failed:
        if (isMounted() && m_hooks.showError)
            m_hooks.showError(m_texts.profiles()->borrowFailed());
        break;
    case PlexHomeSwitchStatus::cancelled:
        break;
    }
}

QCoro::Task<void> BorrowConnectionScreenState::borrowJellyfin(BorrowCandidate candidate)
{
    const JellyfinConnection *jellyfin = candidate.connection.jellyfin();
    if (!jellyfin)
        co_return;
    const ProfileConnection &source = candidate.link;
    const QString token = source.hasToken() ? *source.userToken : jellyfin->accessToken;
    const QString userId = source.userIdentifier.isEmpty() ? jellyfin->userId : source.userIdentifier;
    const ProfileConnection link{.profileId = m_target.id(),
                                 .connectionId = jellyfin->id,
                                 .userToken = token,
                                 .userIdentifier = userId,
                                 .isDefault = false,
                                 .tokenAcquiredAt = QDateTime::fromMSecsSinceEpoch(appClock().nowMs(), Qt::UTC),
                                 .lastUsedAt = std::nullopt};
    const LifeGuard::Token life = m_life.token();
    co_await m_sources.links.upsert(link);
    if (life.alive())
        finishBorrow();
}

void BorrowConnectionScreenState::finishBorrow()
{
    if (!isMounted())
        return;
    if (m_hooks.rebindIfActive)
        m_hooks.rebindIfActive(m_target.id());
    if (m_popOnBorrow) {
        if (m_hooks.pop)
            m_hooks.pop(true);
    } else if (m_hooks.showSuccess) {
        m_hooks.showSuccess(m_texts.profiles()->borrowConnectionBorrowed());
    }
}

} // namespace zorvan
