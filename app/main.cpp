#include "app/main.h"

#include "engine/engine_host.h"

#include <QQuickView>
#include <QUrl>

namespace zorvan {

int appMain(engine::EngineHost &host, const QStringList &args)
{
    Q_UNUSED(args);
    host.view().setSource(QUrl(QStringLiteral("qrc:/Zorvan/qml/Main.qml")));
    return 0;
}

} // namespace zorvan
