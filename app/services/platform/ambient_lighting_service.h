#pragma once

#include "app/utils/app_paths.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

class Player;

// Fills the bars around a video with a blurred glow of the picture: the
// video is stretched over the player area (the aspect override) and a
// generated user shader draws it back in its own shape. Failures are logged
// and leave `isEnabled` as it was. UI thread only.
//
// The shader file is "ambient_lighting.glsl" in "shaders" below the context's
// temporary folder (`AppPaths::tempDir`, inside the cache folder): that folder
// is made this user's own, owner-only, with a link or file standing in its
// place removed, and the file is written under a fresh temporary name and
// renamed into place. It is written on the first `enable` of each service.
class AmbientLightingService
{
public:
    static constexpr const char *kShaderFileName = "ambient_lighting.glsl";

    // The file goes in `shaderFolder(paths)`.
    AmbientLightingService(Player &player, const AppPaths &paths);
    // The file goes in `folder`, made this user's own as above (its parent must
    // exist and be this user's).
    AmbientLightingService(Player &player, QString folder);

    Player &player() const { return m_player; }
    bool isEnabled() const { return m_enabled; }

    QCoro::Task<void> enable(double videoAspect, double outputAspect);
    QCoro::Task<void> disable();
    void updateOutputAspect(double outputAspect);
    // Appends the shader again after the user shader list was replaced; does
    // nothing while off. A failed command reaches the caller.
    QCoro::Task<void> reappendShader();

    // The shader file's path once the first `enable` wrote it.
    std::optional<QString> shaderPath() const { return m_shaderPath; }
    // The folder the shader file goes in.
    static QString shaderFolder(const AppPaths &paths);

    // The text of the generated shader.
    static QString shaderText();

private:
    QString writeShaderFile() const;

    Player &m_player;
    // Gives the folder; may throw FileSystemError.
    std::function<QString()> m_folder;
    std::optional<QString> m_shaderPath;
    bool m_enabled = false;
    LifeGuard m_life;
};

} // namespace zorvan
