// The profile switch screen's first frame with 30 profiles (each tile with
// its avatar, name, two connection chips and its actions button), from making
// the page until that frame is rendered, against the yardstick: a bare QML
// ListView of 30 such rows made and rendered the same way, each row drawing
// what a tile draws (avatar with its initial, name, the "Active" badge on the
// first, the chips and the actions glyph) in plain QML. Target: the screen
// within 1.5 times the yardstick.
// Run offscreen or under Xvfb: QT_QPA_PLATFORM=offscreen ./bench_profile_switch_frame
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/screens/profile/profile_switch_screen.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"
#include "bench/quick_bench_scene.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace zorvan;

constexpr int kProfiles = 30;

ProfileSwitchSnapshot thirtyProfiles()
{
    ProfileSwitchSnapshot snapshot;
    snapshot.initialized = true;
    PlexAccountConnection account;
    account.id = QStringLiteral("plex.acc");
    account.accountLabel = QStringLiteral("den@example.org");
    JellyfinConnectionFields fields;
    fields.id = QStringLiteral("attic/user-1");
    fields.serverName = QStringLiteral("Attic");
    snapshot.connectionsById = {{account.id, Connection(account)}, {fields.id, Connection(JellyfinConnection(fields))}};
    for (int i = 0; i < kProfiles; ++i) {
        LocalProfile profile;
        profile.id = QStringLiteral("local-%1").arg(i);
        profile.displayName = QStringLiteral("Profile %1").arg(i);
        snapshot.profiles.push_back(Profile(profile));
        snapshot.connectionsByProfile.insert(profile.id,
                                             {ProfileConnection{.profileId = profile.id, .connectionId = account.id},
                                              ProfileConnection{.profileId = profile.id, .connectionId = fields.id}});
    }
    snapshot.activeId = QStringLiteral("local-0");
    return snapshot;
}

constexpr auto bareListQml = R"(
import QtQuick

ListView {
    width: 1280
    height: 720
    model: 30
    spacing: 2
    delegate: Rectangle {
        required property int index
        width: 1280
        height: 72
        radius: 16
        color: "#202020"
        Rectangle {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 44; height: 44; radius: 22
            color: "#1565C0"
            Text { anchors.centerIn: parent; text: "P"; color: "white"; font.pixelSize: 18 }
        }
        Column {
            x: 74
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Row {
                spacing: 8
                Text { text: "Profile " + index; color: "white"; font.pixelSize: 16 }
                Rectangle {
                    visible: index === 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: badge.implicitWidth + 12; height: badge.implicitHeight + 4; radius: 6; color: "#3D1565C0"
                    Text { id: badge; anchors.centerIn: parent; text: "Active"; color: "white"; font.pixelSize: 12 }
                }
            }
            Row {
                spacing: 6
                Repeater {
                    model: ["Plex account: den@example.org", "Attic"]
                    Rectangle {
                        required property string modelData
                        width: chip.implicitWidth + 16; height: 22; radius: 6; color: "#303030"
                        Text { id: chip; anchors.centerIn: parent; text: parent.modelData; color: "#aaaaaa"; font.pixelSize: 12 }
                    }
                }
            }
        }
        Text {
            anchors.right: parent.right; anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "\ue5d4"; color: "white"
            font.family: "MaterialSymbolsRounded"; font.pixelSize: 24
        }
    }
}
)";

// The shared window, with a page made, rendered once and removed per iteration.
class FrameScene : public bench::QuickBenchScene
{
public:
    // Makes the page, renders its first frame and removes it; the time of both.
    double firstFrameMs(QQmlComponent &component, const QVariantMap &properties)
    {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QQuickItem> page = make(component, properties);
        page->setSize(QSizeF(1280, 720));
        grab();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        page.reset();
        QCoreApplication::processEvents();
        return ms;
    }
};

void BM_SwitchScreenFirstFrame30Profiles(benchmark::State &state)
{
    FrameScene scene;
    ProfileSwitchScreenState screen(false, scene.locale.currentTranslations(), ProfileSwitchActions{});
    screen.update(thirtyProfiles());
    QQmlComponent component(&scene.engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/profile/ProfileSwitchScreen.qml")));
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(&screen)}};
    for (auto _ : state)
        state.SetIterationTime(scene.firstFrameMs(component, properties) / 1000);
}
BENCHMARK(BM_SwitchScreenFirstFrame30Profiles)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareListViewFirstFrame30Rows(benchmark::State &state)
{
    FrameScene scene;
    QQmlComponent component(&scene.engine);
    component.setData(bareListQml, QUrl(QStringLiteral("qrc:/bench/bare_list.qml")));
    for (auto _ : state)
        state.SetIterationTime(scene.firstFrameMs(component, {}) / 1000);
}
BENCHMARK(BM_BareListViewFirstFrame30Rows)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
