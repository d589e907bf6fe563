/*
 * Generates an mpv user shader, writes it to a file and switches it on and off together with the
 * aspect override. Setting the override to the output aspect stretches the video over the player
 * area, and the shader then draws the picture back in its own shape over a blurred copy. The first
 * successful write fixes m_shaderPath, the path later used to append and remove the shader.
 * m_enabled turns true only after both player calls of enable have succeeded, and the other
 * operations do nothing until then.
 */
#include "app/services/platform/ambient_lighting_service.h"

#include "app/mpv/player.h"
#include "app/services/playback/player_services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/durable_file.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_utils.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/private_files.h"

namespace zorvan {

namespace {

// The size argument must be empty or whole lines ending in a newline, because the DESC line
// follows it directly; the body needs a final newline for the same reason. All five strings go to
// one arg call, so a percent sign inside one of them is not taken for a placeholder.
QString copyPass(const QString &source, const QString &target, const QString &size, const QString &description,
                 const QString &body)
{
    return QStringLiteral(
                   "//!HOOK MAIN\n//!BIND %1\n//!SAVE %2\n%3//!DESC Ambient Lighting %4\n\nvec4 hook() {\n%5}\n\n")
            .arg(source, target, size, description, body);
}

// mpv reads these sizes in postfix order, so "w 8 /" is the width divided by 8: a source 1920 wide
// gives 240.
QString eighthOf(const QString &source)
{
    return QStringLiteral("//!WIDTH %1.w 8 /\n//!HEIGHT %1.h 8 /\n").arg(source);
}

// Averages four diagonal samples, each the offset away in both directions, counted in texels of
// the source. The weights add up to 1 (4 × 0.25), so a flat area keeps its brightness. The target
// has the size of the source, so the same offset reaches further across the picture on a smaller
// texture.
QString blurPass(const QString &source, const QString &target, const QString &offset, const QString &name)
{
    const QString body = QStringLiteral("    vec2 d = %1 * %2_pt;\n"
                                        "    vec4 sum = %2_tex(%2_pos + vec2(d.x, d.y));\n"
                                        "    sum += %2_tex(%2_pos + vec2(d.x, -d.y));\n"
                                        "    sum += %2_tex(%2_pos + vec2(-d.x, d.y));\n"
                                        "    sum += %2_tex(%2_pos + vec2(-d.x, -d.y));\n"
                                        "    return sum * 0.25;\n")
                                 .arg(offset, source);
    return copyPass(source, target, QStringLiteral("//!WIDTH %1.w\n//!HEIGHT %1.h\n").arg(source), name, body);
}

} // namespace

// Copies the paths into the function, so the argument need not outlive the constructor. The folder
// is looked up only when the file is written, which puts a failure there inside the catch of
// enable.
AmbientLightingService::AmbientLightingService(Player &player, const AppPaths &paths)
    : m_player(player), m_folder([paths] { return shaderFolder(paths); })
{}

AmbientLightingService::AmbientLightingService(Player &player, QString folder)
    : m_player(player), m_folder([folder = std::move(folder)] { return folder; })
{}

QString AmbientLightingService::shaderFolder(const AppPaths &paths)
{
    return paths.tempDir() + QStringLiteral("/shaders");
}

QString AmbientLightingService::writeShaderFile() const
{
    // The temporary folder is this user's own; so is the folder made in it, a
    // link planted in its place is removed rather than followed.
    const QString folder = m_folder();
    ensureOwnPrivateFolder(folder);
    const QString path = folder + u'/' + QLatin1String(kShaderFileName);
    DurableFileWriter writer(path);
    writer.write(shaderText().toUtf8());
    writer.commit();
    return path;
}

QString AmbientLightingService::shaderText()
{
    // Passes run in the order of the text, and each binds a texture an earlier one saved, so they
    // cannot be reordered freely. Names must match between a SAVE and the later BIND.
    QString text;
    // Keeps the untouched picture under its own name for the composite pass, which needs it sharp.
    text += copyPass(QStringLiteral("HOOKED"), QStringLiteral("ORIGINAL"), {}, QStringLiteral("Save"),
                     QStringLiteral("    return HOOKED_tex(HOOKED_pos);\n"));
    // Maps positions 0..1 to 0.2..0.8, so the glow is made from the middle 60% of the picture in
    // each direction and its outer fifths are left out.
    text += copyPass(QStringLiteral("ORIGINAL"), QStringLiteral("SMALL"), eighthOf(QStringLiteral("ORIGINAL")),
                     QStringLiteral("Downscale"),
                     QStringLiteral("    return ORIGINAL_tex(ORIGINAL_pos * 0.6 + 0.2);\n"));
    // The offsets grow from pass to pass: four samples far apart would show as separate copies on
    // a sharp image, but blend on one already blurred.
    text += blurPass(QStringLiteral("SMALL"), QStringLiteral("BLUR8A"), QStringLiteral("2.0"), QStringLiteral("Blur1"));
    text += blurPass(QStringLiteral("BLUR8A"), QStringLiteral("BLUR8B"), QStringLiteral("6.0"),
                     QStringLiteral("Blur2"));
    text += blurPass(QStringLiteral("BLUR8B"), QStringLiteral("BLUR8C"), QStringLiteral("12.0"),
                     QStringLiteral("Blur3"));
    // The second reduction makes 240 texels into 30, so an offset of 3 here spans as much as 24
    // texels did before it. Wide blur thus costs few samples.
    text += copyPass(QStringLiteral("BLUR8C"), QStringLiteral("TINY"), eighthOf(QStringLiteral("BLUR8C")),
                     QStringLiteral("Downscale2"), QStringLiteral("    return BLUR8C_tex(BLUR8C_pos);\n"));
    text += blurPass(QStringLiteral("TINY"), QStringLiteral("GLOW1"), QStringLiteral("3.0"), QStringLiteral("Blur4"));
    text += blurPass(QStringLiteral("GLOW1"), QStringLiteral("GLOW"), QStringLiteral("6.0"), QStringLiteral("Blur5"));
    // Without a SAVE line the result replaces MAIN, so this pass has to come last. The smaller
    // aspect over the larger gives the share of the area the picture fills: a 2.4 video in a 1.6
    // area gives s = 0.667 and an offset of 0.167, so the picture takes the rows from 0.167 to
    // 0.833. There q runs from 0 to 1 and reads the original; outside, the glow is shown at half
    // strength.
    text += QStringLiteral("//!HOOK MAIN\n//!BIND ORIGINAL\n//!BIND GLOW\n//!DESC Ambient Lighting Composite\n\n"
                           "vec4 hook() {\n"
                           "    float vid_aspect = input_size.x / input_size.y;\n"
                           "    float out_aspect = target_size.x / target_size.y;\n"
                           "    vec2 scale;\n"
                           "    vec2 offset;\n"
                           "    if (vid_aspect > out_aspect) {\n"
                           "        float s = out_aspect / vid_aspect;\n"
                           "        scale = vec2(1.0, s);\n"
                           "        offset = vec2(0.0, (1.0 - s) * 0.5);\n"
                           "    } else {\n"
                           "        float s = vid_aspect / out_aspect;\n"
                           "        scale = vec2(s, 1.0);\n"
                           "        offset = vec2((1.0 - s) * 0.5, 0.0);\n"
                           "    }\n"
                           "    vec2 p = ORIGINAL_pos;\n"
                           "    vec2 q = (p - offset) / scale;\n"
                           "    if (q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0)\n"
                           "        return ORIGINAL_tex(q);\n"
                           "    return GLOW_tex(p) * 0.50;\n"
                           "}\n\n");
    return text;
}

// The video aspect only goes to the log; the shader works out its own from input_size. Exceptions
// end in the log, so callers learn the outcome from isEnabled.
QCoro::Task<void> AmbientLightingService::enable(double videoAspect, double outputAspect)
{
    try {
        // A write that throws leaves the path unset, so the next enable tries again; after a
        // success the file is reused.
        if (!m_shaderPath)
            m_shaderPath = writeShaderFile();
        const QString path = *m_shaderPath;
        appLogger(lcPlayerServices()).debug(QStringLiteral("AmbientLightingService: Shader path: ") + path);
        co_await m_life.guard(
                m_player.setProperty(QStringLiteral("video-aspect-override"), json_utils::realText(outputAspect)));
        const QStringList append{QStringLiteral("change-list"), QStringLiteral("glsl-shaders"),
                                 QStringLiteral("append"), path};
        co_await m_life.guard(m_player.command(append));
        m_enabled = true;
        appLogger(lcPlayerServices())
                .debug(QStringLiteral("AmbientLightingService: Enabled (video=%1, output=%2)")
                               .arg(json_utils::realText(videoAspect), json_utils::realText(outputAspect)));
    } catch (...) {
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("AmbientLightingService: Failed to enable"),
                         errorText(std::current_exception()));
    }
}

// The flag is cleared only after both player calls. If one throws, it stays true and a later
// disable goes through both again.
QCoro::Task<void> AmbientLightingService::disable()
{
    if (!m_enabled)
        co_return;
    try {
        if (m_shaderPath) {
            // Must be the same path that was appended, since the list entry is found by its value.
            const QString path = *m_shaderPath;
            const QStringList remove{QStringLiteral("change-list"), QStringLiteral("glsl-shaders"),
                                     QStringLiteral("remove"), path};
            co_await m_life.guard(m_player.command(remove));
        }
        co_await m_life.guard(m_player.setProperty(QStringLiteral("video-aspect-override"), QStringLiteral("no")));
        m_enabled = false;
        appLogger(lcPlayerServices()).debug(QStringLiteral("AmbientLightingService: Disabled"));
    } catch (...) {
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("AmbientLightingService: Failed to disable"),
                         errorText(std::current_exception()));
    }
}

// Only the override changes: the shader reads target_size while drawing, so neither its file nor
// its list entry has to be renewed. The call is not awaited, and a failure is handed to
// runDetached with the message to report.
void AmbientLightingService::updateOutputAspect(double outputAspect)
{
    if (!m_enabled)
        return;
    runDetached(m_player.setProperty(QStringLiteral("video-aspect-override"), json_utils::realText(outputAspect)),
                QStringLiteral("AmbientLightingService: Failed to update output aspect"));
}

QCoro::Task<void> AmbientLightingService::reappendShader()
{
    if (!m_enabled || !m_shaderPath)
        co_return;
    // Sends just the append, since the aspect override is a separate property that replacing the
    // shader list does not reset.
    const QStringList append{QStringLiteral("change-list"), QStringLiteral("glsl-shaders"), QStringLiteral("append"),
                             *m_shaderPath};
    co_await m_life.guard(m_player.command(append));
}

} // namespace zorvan
