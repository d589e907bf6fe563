#pragma once

#include "app/services/diagnostics/diagnostics_upload.h"
#include "app/trackers/screens/tracker_screens.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>

class QQuickItem;

namespace zorvan {

class AppContext;
class CatalogSourcesProvider;
class DevicePerformance;
class HiddenLibrariesProvider;
class LicenseListCache;
class LicenseRegistry;
class StartupDiagnosticsStore;

// What the settings pages reach: the session's services and providers. The
// main screen fills it once for its settings tab; each page reads the
// members it needs. Members a page may go without are null-checked there.
struct SettingsScreensEnvironment
{
    // Trackers, Seerr, the settings service, the libraries, the URL launcher
    // and the texts, shared with the services pages.
    TrackerScreensEnvironmentPtr services;
    // The settings root: the application's services (the active profile, the
    // settings export and its file picker, the download storage and
    // location, the locale, the image cache, the keyboard shortcuts), which
    // the root cannot be made without.
    AppContext *app = nullptr;
    QPointer<HiddenLibrariesProvider> hiddenLibraries;
    // Whether the Live TV row shows (the IPTV feature is on); hidden when unset.
    std::function<bool()> liveTvEnabled;
    // What the root opens or reaches in the layers above it, each from the
    // given item; nothing happens for one left unset.
    std::function<void(QQuickItem *)> openLibraryManagement;
    std::function<void(QQuickItem *)> openLiveTvSettings;
    std::function<void(QQuickItem *)> focusSidebar;
    // The appearance page: the session's catalogue sources (Show Explore Tab
    // follows them; absent when null) and the TV detection's forced TV mode
    // (only the application's TV answer changes when unset).
    QPointer<CatalogSourcesProvider> catalogSources;
    std::function<void(bool)> setForceTv;
    // The video playback page's Companion Remote Server switch: starts or
    // stops the session's companion remote host (nothing happens when unset).
    std::function<QCoro::Task<void>(bool)> applyCompanionRemoteServer;
    // The logs page: the start-up failure record kept at this start (no
    // banner when null), the effects and display lines of its header
    // ("unknown" when null), the upload of its text (uploadDiagnosticText
    // with the build's endpoint when unset) and the clipboard (the system's
    // when unset).
    StartupDiagnosticsStore *startupDiagnostics = nullptr;
    const DevicePerformance *devicePerformance = nullptr;
    DiagnosticsUploader uploadDiagnostics;
    std::function<void(const QString &text)> copyToClipboard;
    // The licences page: the application's licence registry (no licences when
    // null) and the merged list, made on the first opening and kept here.
    const LicenseRegistry *licenses = nullptr;
    std::shared_ptr<LicenseListCache> licenseList;
};
using SettingsScreensEnvironmentPtr = std::shared_ptr<SettingsScreensEnvironment>;

// The pages and dialogs the settings root opens, each on the navigator
// nearest to `from`.
void openAppearanceSettingsScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment);
void showRelayUrlDialog(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment);
void openLogsScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment);
void openAboutScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment);

} // namespace zorvan
