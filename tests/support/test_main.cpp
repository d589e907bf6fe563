#include "app/utils/app_logger.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// Every test program runs with a Qt GUI application on the offscreen platform,
// so QObject timers, sockets, coroutines and QML all have their event loop.
// Qt's messages take the application's log path, as in the program.
int main(int argc, char **argv)
{
    zorvan::routeQtMessagesToLogger();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
