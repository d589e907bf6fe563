#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

class Player;

// Fills the bars around a video with a blurred glow of the picture: the
// video is stretched over the player area (the aspect override) and a
// generated user shader draws it back in its own shape. Failures are logged
// and leave `isEnabled` as it was. UI thread only.
class AmbientLightingService
{
public:
    explicit AmbientLightingService(Player &player, QString shaderFolder);

    Player &player() const { return m_player; }
    bool isEnabled() const { return m_enabled; }

    QCoro::Task<void> enable(double videoAspect, double outputAspect);
    QCoro::Task<void> disable();
    void updateOutputAspect(double outputAspect);
    // Appends the shader again after the user shader list was replaced.
    QCoro::Task<void> reappendShader();

    // The text of the generated shader.
    static QString shaderText();

private:
    Player &m_player;
    QString m_shaderFolder;
    std::optional<QString> m_shaderPath;
    bool m_enabled = false;
};

} // namespace zorvan
