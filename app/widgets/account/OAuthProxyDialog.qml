import QtQuick
import Zorvan

// Shown while a sign-in runs through the sign-in relay: the relay's page as a
// QR code, as the address and behind the open button. `serviceName` is the
// display name ("MyAnimeList", "AniList"); Cancel runs `cancelled` first,
// then closes the dialog (Back and a barrier tap close it with no result).
PendingAuthDialog {
    id: root

    objectName: "OAuthProxyDialog"

    // The page of the relay's start answer.
    property string startUrl
    property string serviceName

    title: Texts.current.services.oauthProxy.title({
        service: root.serviceName
    })
    instructions: Texts.current.services.oauthProxy.body
    url: root.startUrl
    openLabel: Texts.current.services.oauthProxy.openToSignIn({
        service: root.serviceName
    })
}
