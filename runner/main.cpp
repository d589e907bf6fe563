#include "app/main.h"
#include "engine/engine_host.h"

#include <QQuickView>

int main(int argc, char **argv)
{
    engine::EngineHost host(argc, argv);
    auto &view = host.view();
    view.setTitle(QStringLiteral("Zorvan"));
    view.setGeometry(10, 10, 1280, 720);
    if (int rc = host.startApp(zorvan::appMain); rc != 0)
        return rc;
    view.show();
    return host.exec();
}
