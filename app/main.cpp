#include "app/main.h"

#include "app/services/app_context.h"
#include "app/utils/material_icons.h"
#include "engine/engine_host.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace zorvan {

namespace {

// Keeps the application's context as long as the engine that shows its
// screens: a child of the engine, it goes after the engine has let go of the
// QML singletons it handed out.
class ContextOwner final : public QObject {
public:
    ContextOwner(std::unique_ptr<AppContext> context, QObject *engine)
        : QObject(engine), m_context(std::move(context))
    {
    }

private:
    std::unique_ptr<AppContext> m_context;
};

} // namespace

int appMain(engine::EngineHost &host, const QStringList &args)
{
    Q_UNUSED(args);
    QQmlEngine &engine = *host.view().engine();
    registerIconFonts();
    auto context = std::make_unique<AppContext>(AppPaths::standard());
    context->provideQmlSingletons(engine);
    new ContextOwner(std::move(context), &engine);
    host.view().setSource(QUrl(QStringLiteral("qrc:/Zorvan/qml/Main.qml")));
    return 0;
}

} // namespace zorvan
