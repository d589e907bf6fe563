// Shader presets applied to real libmpv (the runner's player plug-in
// in-process, outputs off) through the player channel: the "glsl-shaders"
// list the player ends up with, the ambient light pass last, and NVScaler
// left off on an HDR clip (BT.2020 / PQ tagged).

#include "app/mpv/player.h"
#include "app/mpv/player_native.h"
#include "app/services/platform/ambient_lighting_service.h"
#include "app/services/playback/shader_asset_loader.h"
#include "app/services/playback/shader_service.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/event_loop.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// A two-second 320x180 clip; `hdr` tags it BT.2020 with the PQ transfer.
bool makeClip(const QString &path, bool hdr)
{
    // ffmpeg applies options to the file named after them, so the input settings come before -i
    // and the output path is appended last.
    QStringList args{QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-nostdin"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=320x180:rate=24:duration=2"),
                     QStringLiteral("-c:v"),
                     QStringLiteral("libx264"),
                     QStringLiteral("-preset"),
                     QStringLiteral("ultrafast")};
    if (hdr)
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p10le") << QStringLiteral("-color_primaries")
             << QStringLiteral("bt2020") << QStringLiteral("-color_trc") << QStringLiteral("smpte2084")
             << QStringLiteral("-colorspace") << QStringLiteral("bt2020nc");
    else
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    args << path;
    // QProcess::execute returns a negative value when the program cannot start or crashes, so a
    // machine without ffmpeg gives false here just as a failed encode does.
    return QProcess::execute(QStringLiteral("ffmpeg"), args) == 0;
}

class ShaderServiceLibmpvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runner::PlayerPluginOptions options = runner::test::PlayerHarness::nullOutputs();
        // Keeps mpv from loading configuration files, so a shader list set on the developer's
        // machine cannot mix into the lists compared below.
        options.overrides.push_back({"config", "no"});
        // The temporary folder is named twice, to the plug-in through this callback and to the
        // player through its uriPolicy. Both have to cover the folder where open() writes its
        // clips.
        const std::string allowed = m_dir.path().toStdString();
        options.folders = [allowed] { return std::vector<std::string>{allowed}; };
        m_harness = std::make_unique<runner::test::PlayerHarness>(options);
        m_player = createVideoPlayer({.messenger = m_harness->messengers.app(),
                                      .owners = &m_owners,
                                      .uriPolicy = {.allowedFolders = {m_dir.path()}}});
    }
    void TearDown() override
    {
        // Disposal is awaited while the harness and the owners still exist. The null check covers
        // a SetUp that ended before the player was made.
        if (m_player)
            QCoro::waitFor(m_player->dispose());
    }

    // Opens a clip and waits until its video parameters are known.
    void open(bool hdr)
    {
        const QString clip = m_dir.filePath(hdr ? QStringLiteral("hdr.mkv") : QStringLiteral("sdr.mkv"));
        ASSERT_TRUE(makeClip(clip, hdr));
        bool restarted = false;
        // The listener is in place before the open starts, so a restart signalled during the open
        // is not missed.
        auto restart = m_player->streams().playbackRestart.listen([&](PlayerSignal) { restarted = true; });
        QCoro::waitFor(m_player->open({.uri = clip}, {.play = false}));
        ASSERT_TRUE(test::spinUntil([&] { return restarted; }, 15000));
        std::optional<QString> gamma;
        // The restart signal alone does not prove that the video parameters can be read, so the
        // property is polled until it has a value. The HDR decision in the tests depends on such
        // parameters.
        ASSERT_TRUE(test::spinUntil(
                [&] {
                    gamma = QCoro::waitFor(m_player->getProperty(QStringLiteral("video-params/gamma")));
                    return gamma.has_value();
                },
                5000));
    }

    // The player's shader list, one path per entry.
    QStringList shaders()
    {
        const std::optional<QString> list = QCoro::waitFor(m_player->getProperty(QStringLiteral("glsl-shaders")));
        // Splitting an empty string would give a list with one empty entry, so without this check
        // a cleared shader list would have size 1 and fail the isEmpty() expectations.
        if (!list || list->isEmpty())
            return {};
        return list->split(QLatin1Char(','));
    }
    QString asset(const QString &path) const { return QDir(m_loader.shaderFolder()).filePath(path); }

    // Declared first because the initializer of m_loader calls m_dir.filePath, and because members
    // are destroyed in reverse order: the folder goes after the player, the harness and the
    // loader.
    QTemporaryDir m_dir;
    // The player's options hold a pointer to this object, so it is declared ahead of m_player and
    // outlives it.
    PlayerChannelOwners m_owners;
    std::unique_ptr<runner::test::PlayerHarness> m_harness;
    std::unique_ptr<PlayerNative> m_player;
    ShaderAssetLoader m_loader{m_dir.filePath(QStringLiteral("cache/shaders")),
                               m_dir.filePath(QStringLiteral("support/custom_shaders"))};
};

TEST_F(ShaderServiceLibmpvTest, PresetsSetTheirChainsAndTheAmbientPassStaysLast)
{
    open(false);
    AmbientLightingService ambient(*m_player, m_dir.filePath(QStringLiteral("ambient")));
    MpvShaderService service(*m_player, &m_loader);
    service.ambientLightingService = &ambient;

    const ShaderPreset hqBB = ShaderPreset::anime4kPreset(Anime4KQuality::hq, Anime4KMode::modeBB);
    QCoro::waitFor(service.applyPreset(hqBB));
    // The restore shader stands in the chain twice and both entries must survive, in this order.
    // The comparison is therefore on the full list and not on a set of paths.
    const QStringList chain{asset(QStringLiteral("anime4k/Anime4K_Clamp_Highlights.glsl")),
                            asset(QStringLiteral("anime4k/Anime4K_Restore_CNN_VL.glsl")),
                            asset(QStringLiteral("anime4k/Anime4K_Restore_CNN_VL.glsl")),
                            asset(QStringLiteral("anime4k/Anime4K_Upscale_CNN_x2_VL.glsl")),
                            asset(QStringLiteral("anime4k/Anime4K_AutoDownscalePre_x2.glsl"))};
    EXPECT_EQ(shaders(), chain);
    EXPECT_EQ(service.currentPreset(), hqBB);

    // With ambient lighting on, its pass follows the chain, also after a switch.
    QCoro::waitFor(ambient.enable(16.0 / 9.0, 16.0 / 9.0));
    ASSERT_TRUE(ambient.isEnabled());
    // The path of the ambient pass is read back from the player instead of being spelled out.
    // Taking the last entry is enough here, as the lines below compare whole lists.
    const QString ambientPass = shaders().constLast();
    // Applying the same preset again must replace the list, not add to it: five chain entries plus
    // one ambient pass make six, with the ambient pass neither lost nor doubled.
    QCoro::waitFor(service.applyPreset(hqBB));
    EXPECT_EQ(shaders(), chain + QStringList{ambientPass});

    QCoro::waitFor(service.applyPreset(ShaderPreset::anime4kPreset(Anime4KQuality::fast, Anime4KMode::modeA)));
    EXPECT_EQ(shaders(),
              (QStringList{asset(QStringLiteral("anime4k/Anime4K_Clamp_Highlights.glsl")),
                           asset(QStringLiteral("anime4k/Anime4K_Restore_CNN_M.glsl")), ambientPass}));

    // NVScaler applies on SDR content.
    QCoro::waitFor(service.applyPreset(*ShaderPreset::fromId(QStringLiteral("nvscaler"))));
    EXPECT_EQ(shaders(), (QStringList{asset(QStringLiteral("nvscaler/NVScaler.glsl")), ambientPass}));

    // With ambient lighting off, the next preset must be written without the extra pass. The fast
    // mode A chain has two files, so the size drops from three to two, and Off then leaves
    // nothing.
    QCoro::waitFor(ambient.disable());
    QCoro::waitFor(service.applyPreset(ShaderPreset::anime4kPreset(Anime4KQuality::fast, Anime4KMode::modeA)));
    EXPECT_EQ(shaders().size(), 2);
    QCoro::waitFor(service.applyPreset(ShaderPreset::off()));
    EXPECT_TRUE(shaders().isEmpty());
    EXPECT_EQ(service.currentPreset(), ShaderPreset::off());
}

TEST_F(ShaderServiceLibmpvTest, NVScalerIsLeftOffOnHdrContentUnlessAutoSkipIsOff)
{
    open(true);
    // Checks the premise of the test first: if the clip were not recognised as HDR, the skip
    // expected below would have no cause.
    EXPECT_TRUE(QCoro::waitFor(MpvShaderService::isHdrContent(*m_player)));
    AmbientLightingService ambient(*m_player, m_dir.filePath(QStringLiteral("ambient")));
    MpvShaderService service(*m_player, &m_loader);
    service.ambientLightingService = &ambient;
    QCoro::waitFor(ambient.enable(16.0 / 9.0, 16.0 / 9.0));
    // No preset has been applied yet, so the single entry in the list is the ambient pass and its
    // path can be taken from the front.
    ASSERT_EQ(shaders().size(), 1);
    const QString ambientPass = shaders().constFirst();

    // Two chain files plus the ambient pass make three entries. This shows that another preset
    // does apply to HDR content, and it leaves a chain that the skipped NVScaler has to remove.
    QCoro::waitFor(service.applyPreset(ShaderPreset::anime4kPreset(Anime4KQuality::fast, Anime4KMode::modeA)));
    ASSERT_EQ(shaders().size(), 3);
    const ShaderPreset nvscaler = *ShaderPreset::fromId(QStringLiteral("nvscaler"));
    QCoro::waitFor(service.applyPreset(nvscaler));
    // The skip does not keep the earlier chain: the list shrinks from three entries to the ambient
    // pass, and the service reports Off instead of the preset it was asked for.
    EXPECT_EQ(shaders(), QStringList{ambientPass});
    EXPECT_EQ(service.currentPreset(), ShaderPreset::off());

    ShaderPreset always = nvscaler;
    always.nvscalerConfig = NVScalerConfig{.autoHdrSkip = false};
    QCoro::waitFor(service.applyPreset(always));
    EXPECT_EQ(shaders(), (QStringList{asset(QStringLiteral("nvscaler/NVScaler.glsl")), ambientPass}));
    // The expected value is the unmodified preset, not the copy with the changed configuration, so
    // this relies on that configuration not making the two unequal.
    EXPECT_EQ(service.currentPreset(), nvscaler);
}

TEST_F(ShaderServiceLibmpvTest, AFailedChainKeepsThePreviousPresetAndAMissingCustomFileClears)
{
    open(false);
    MpvShaderService service(*m_player, &m_loader);
    const ShaderPreset fastA = ShaderPreset::anime4kPreset(Anime4KQuality::fast, Anime4KMode::modeA);
    QCoro::waitFor(service.applyPreset(fastA));
    // Starting from two entries makes the empty list below a visible change.
    ASSERT_EQ(shaders().size(), 2);

    // A custom preset whose file is gone clears the list and is still recorded.
    const ShaderPreset gone = ShaderPreset::customPreset(QStringLiteral("gone.glsl"), QStringLiteral("Gone"));
    QCoro::waitFor(service.applyPreset(gone));
    EXPECT_TRUE(shaders().isEmpty());
    EXPECT_EQ(service.currentPreset(), gone);

    // Without a loader nothing but Off is applied; the player keeps its list.
    MpvShaderService bare(*m_player);
    // The missing custom file emptied the list, so the service with a loader fills it again first.
    // The two entries counted afterwards are the ones the bare service must leave alone.
    QCoro::waitFor(service.applyPreset(fastA));
    QCoro::waitFor(bare.applyPreset(*ShaderPreset::fromId(QStringLiteral("nvscaler"))));
    EXPECT_EQ(shaders().size(), 2);
    // The preset is recorded per service object, so bare still reports Off although the player is
    // running a chain set through the other service.
    EXPECT_EQ(bare.currentPreset(), ShaderPreset::off());
}

} // namespace
} // namespace zorvan
