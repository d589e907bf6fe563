/*
 * Builds the choices for adding a connection and hands QML the state of the Plex account screen.
 * The list is made of plain maps, so QML needs no type of its own for an entry. Texts and the
 * maker of the Plex state are functions set from outside; while one is unset, its call gives an
 * empty list or null. The texts are asked for again on each options() call, so a new list follows
 * the current language.
 */
#include "app/screens/settings/connection_screens.h"

#include "app/i18n/translations.h"
#include "app/screens/settings/add_plex_account_screen.h"
#include "app/utils/qml_singletons.h"

#include <QVariantMap>

namespace zorvan {

QVariantList addConnectionOptions(const i18n::Translations &texts, bool hasProfile, const QString &profileName)
{
    const auto *add = texts.addServer();
    auto option = [](QString key, QString backend, QString title, QString subtitle) {
        return QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("backend"), backend},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("borrows"), false}};
    };
    // The key doubles as the backend here. The profile's name reaches the subtitle only when
    // hasProfile is set; without it, profileName is ignored.
    auto mediaBrowser = [&](const QString &key, const QString &product) {
        return option(key, key, add->connectToMediaBrowserCard({.serverProduct = product}),
                      hasProfile
                              ? add->connectToMediaBrowserCardSubtitleScoped({.product = product, .name = profileName})
                              : add->connectToMediaBrowserCardSubtitle());
    };
    QVariantList options{
            option(QStringLiteral("plex"), QStringLiteral("plex"), add->signInWithPlexCard(),
                   hasProfile ? add->signInWithPlexCardSubtitleScoped() : add->signInWithPlexCardSubtitle()),
            mediaBrowser(QStringLiteral("jellyfin"), QStringLiteral("Jellyfin")),
            mediaBrowser(QStringLiteral("emby"), QStringLiteral("Emby")),
    };
    if (hasProfile) {
        // Not a sign-in: the connection comes from another profile.
        QVariantMap borrow = option(QStringLiteral("borrow"), QString(), add->borrowFromAnotherProfile(),
                                    add->borrowFromAnotherProfileSubtitle());
        // Replaces the false that option() put in, so QML finds the flag in every entry. The
        // backend stays empty for this one.
        borrow.insert(QStringLiteral("borrows"), true);
        options.append(borrow);
    }
    return options;
}

ConnectionScreens::ConnectionScreens(QObject *parent) : QObject(parent) {}

QVariantList ConnectionScreens::options(bool hasProfile, const QString &profileName) const
{
    const i18n::Translations *texts = m_texts ? m_texts() : nullptr;
    if (!texts)
        return {};
    return addConnectionOptions(*texts, hasProfile, profileName);
}

AddPlexAccountScreenState *ConnectionScreens::createAddPlexAccountScreenState(const QString &profileId, QObject *owner)
{
    // Calling an empty std::function would throw, so an unset maker becomes null for QML.
    if (!m_addPlexAccount)
        return nullptr;
    return m_addPlexAccount(profileId, owner);
}

ConnectionScreens *ConnectionScreens::create(QQmlEngine *, QJSEngine *engine)
{
    return QmlSingletons::take<ConnectionScreens>(engine);
}

} // namespace zorvan
