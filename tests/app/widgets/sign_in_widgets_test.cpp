/*
 * Calls the helpers behind the sign-in widgets directly, with no QML scene: the address text and
 * its copying, the choice of layout and QR size, the tinting of a badge and the drawing of a QR
 * image. The tables hold border values, and a failing row prints its input. The clipboard test
 * needs a running QGuiApplication.
 */
#include "app/widgets/account/auth_error_banner.h"
#include "app/widgets/account/qr_code_image_provider.h"
#include "app/widgets/media_parts/backend_badge.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(PendingAuthDialog, TheAddressIsShownWithoutSchemeAndTrailingSlashes)
{
    struct Case
    {
        QString url;
        QString displayUrl;
        QString shown;
    };
    const QList<Case> cases{
            {"https://plex.tv/link//", "", "plex.tv/link"},
            {"https://example.com/device", "http://example.com/activate/", "example.com/activate"},
            {"HTTPS://example.com/", "", "HTTPS://example.com"},
            {"ftp://example.com", "", "ftp://example.com"},
            {"https://https://x/", "", "https://x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pendingAuthDisplayUrl(c.url, c.displayUrl), c.shown) << c.url.toStdString();
}

TEST(PendingAuthDialog, CopyingPutsTheFullAddressOnTheClipboard)
{
    PendingAuthDialogState dialog;
    dialog.setUrl("https://example.com/activate/");
    dialog.setDisplayUrl("https://example.com/");
    EXPECT_EQ(dialog.urlDisplayText(), "example.com");
    dialog.copyUrl(nullptr, "URL copied");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.com/activate/");
}

TEST(PendingAuthDialog, WideFromSixHundredAndTheQrSideIsClamped)
{
    struct Case
    {
        qreal width;
        qreal height;
        bool wide;
        int side;
    };
    // With a width of 600 the height sets the side: 400 gives 180, 200 gives 160. In the narrow
    // rows it follows the width, 170 at 330.
    const QList<Case> cases{
            {600, 400, true, 180},  {600, 200, true, 160},  {1280, 720, true, 220},
            {599, 800, false, 200}, {250, 800, false, 140}, {330, 800, false, 170},
    };
    for (const Case &c : cases) {
        const PendingAuthLayout layout = pendingAuthLayout(c.width, c.height);
        EXPECT_EQ(layout.wide, c.wide) << c.width;
        EXPECT_EQ(layout.qrSide, c.side) << c.width << "x" << c.height;
    }
}

TEST(BackendBadge, TheAssetTakesTheTint)
{
    for (const QString backend : {"plex", "jellyfin", "emby"}) {
        const QByteArray svg = BackendBadge::tintedSvg(backend, QColor("#DCE7FF"));
        ASSERT_FALSE(svg.isEmpty()) << backend.toStdString();
        EXPECT_FALSE(svg.contains("currentColor"));
        EXPECT_TRUE(svg.contains("#dce7ff"));
    }
    EXPECT_TRUE(BackendBadge::tintedSvg("kodi", Qt::white).isEmpty());
    // Alpha goes into an opacity attribute of its own: 128 / 255 = 0.50196, written as 0.502.
    EXPECT_TRUE(BackendBadge::tintedSvg("plex", QColor(255, 255, 255, 128)).contains("opacity=\"0.502\""));
}

TEST(QrCode, TheImageIsSquareWithAQuietZone)
{
    const QImage image = renderQrCode("https://app.plex.tv/auth#?clientID=a&code=b", 300);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_LE(image.width(), 300);
    // A QR symbol has a dark finder pattern in this corner, so white here comes from the margin.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
}

} // namespace
} // namespace zorvan
