/*
 * Connects the application's services to the states of the add and edit screens. The services are
 * passed as functions, so a state asks the context at the moment it needs something and gets the
 * current language, profile or storage. The add screen starts from a dialect and an optional
 * profile, the edit screen from a connection looked up by id. The context is held by reference
 * throughout and must outlive this object and the states it makes.
 */
#include "app/screens/settings/jellyfin_screens.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/services/profiles/active_profile_binder.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/device_identity.h"
#include "app/utils/platform_detector.h"
#include "app/utils/qml_singletons.h"

namespace zorvan {

JellyfinScreens::JellyfinScreens(AppContext &context, JellyfinScreensOptions options, QObject *parent)
    : QObject(parent), m_context(context), m_options(std::move(options))
{}

JellyfinScreens::~JellyfinScreens() = default;

JellyfinScreens *JellyfinScreens::create(QQmlEngine *, QJSEngine *engine)
{
    return QmlSingletons::take<JellyfinScreens>(engine);
}

AddJellyfinScreenDependencies JellyfinScreens::addJellyfinDependencies()
{
    // The lambdas capture the context through this reference and not through this object, so the
    // dependencies stay usable without it. The discovery options are copied for the same reason.
    AppContext &context = m_context;
    const JellyfinLanDiscoveryOptions lan = m_options.lanDiscovery;
    return AddJellyfinScreenDependencies{
            .texts = [&context]() -> const i18n::Translations * { return context.texts().current(); },
            .makeAuthService =
                    [&context](JellyfinConnectionAuthService::Options options) {
                        // A transport chosen by the caller is kept; the platform's clients only
                        // fill the gap.
                        if (!options.makeTransport)
                            options.makeTransport = context.httpClients().platformClients();
                        // The service gets the texts that are current at its creation, so a
                        // translation must be loaded by then.
                        return std::make_unique<JellyfinConnectionAuthService>(std::move(options),
                                                                               *context.texts().current());
                    },
            .packageVersion = {},
            .deviceName = [&context]() -> QCoro::Task<QString> {
                const DeviceIdentity identity = co_await context.deviceIdentity().resolve();
                // A device without a name gives an empty string, not a failure.
                co_return identity.deviceName.value_or(QString());
            },
            .clientIdentifier = [&context]() -> QCoro::Task<QString> {
                // The local pointer keeps the storage alive while the second wait runs.
                const std::shared_ptr<StorageService> storage = co_await context.preferences().storage();
                co_return co_await storage->getOrCreateClientIdentifier();
            },
            .discover = [lan](MediaBrowserDialect dialect) -> QCoro::Task<QList<DiscoveredJellyfinServer>> {
                // The service lives in the coroutine's frame and so lasts until the discovery is
                // over.
                const JellyfinLanDiscoveryService service(lan);
                co_return co_await service.discover(dialect);
            },
            .isTv = [] { return PlatformDetector::isTV(); },
            .initializeProfiles = [&context] { return context.activeProfileProvider().initialize(); },
            .activeProfile = [&context] { return context.activeProfileProvider().activeProfile(); },
            .profileCount = [&context] { return int(context.activeProfileProvider().profiles().size()); },
            .showRequiredProfilePicker = m_options.showRequiredProfilePicker,
            .persistAndBindConnection = m_options.persistAndBindConnection,
            .rebindIfActive = [&context](QString profileId) -> QCoro::Task<void> {
                // The id is taken by value, so it belongs to the coroutine and survives the
                // caller's string.
                co_await context.activeProfileBinder().rebindIfActive(std::move(profileId));
            },
            .afterFrame = {},
    };
}

AddJellyfinScreenState *JellyfinScreens::createAddJellyfinScreenState(const QString &dialect, const QString &profileId,
                                                                      QObject *owner)
{
    // Stays unset both for an empty id and for an id that no profile has.
    std::optional<Profile> profile;
    if (!profileId.isEmpty()) {
        for (const Profile &candidate : m_context.activeProfileProvider().profiles()) {
            if (candidate.id() == profileId)
                profile = candidate;
        }
    }
    // The match is exact: "emby" selects Emby, while "Emby", an empty string or anything else
    // selects Jellyfin.
    const MediaBrowserDialect kind =
            dialect == QLatin1String("emby") ? MediaBrowserDialect::emby : MediaBrowserDialect::jellyfin;
    return new AddJellyfinScreenState(addJellyfinDependencies(), kind, std::move(profile), owner);
}

EditJellyfinConnectionScreenState *JellyfinScreens::createEditJellyfinConnectionScreenState(const QString &connectionId,
                                                                                            QObject *owner)
{
    const auto &connections = m_context.activeProfileProvider().connectionsById();
    const auto found = connections.constFind(connectionId);
    // The end check must come first, since the second test dereferences the iterator.
    if (found == connections.constEnd() || !found->jellyfin())
        return nullptr;
    AppContext &context = m_context;
    EditJellyfinConnectionScreenDependencies deps{
            .texts = [&context]() -> const i18n::Translations * { return context.texts().current(); },
            .makeTransport = context.httpClients().platformClients(),
            .upsertConnection = [&context](JellyfinConnection connection) -> QCoro::Task<void> {
                // The registry is given the general Connection type, so the edited value is
                // wrapped before it is stored.
                co_await context.connectionRegistry().upsert(Connection(std::move(connection)));
            },
    };
    // The state works on its own copy: edits don't touch the provider's map, and later changes
    // there don't reach an open screen.
    return new EditJellyfinConnectionScreenState(std::move(deps), *found->jellyfin(), owner);
}

} // namespace zorvan
