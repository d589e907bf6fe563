#include "runner/display/simulated_display_backend.h"

#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"
#include "runner/durable_file.h"
#include "runner/runner_log.h"

#include <QFile>
#include <QWindow>

#include <algorithm>

namespace zorvan::runner {

namespace {

Json modeToJson(const DisplayMode &m)
{
    return Json::array({m.width, m.height, m.refreshRate});
}

DisplayMode modeFromJson(const Json &j)
{
    if (!j.is_array() || j.size() != 3 || !j[0].is_number_integer() || !j[1].is_number_integer()
        || !j[2].is_number_integer())
        return {};
    return {j[0].get<qint32>(), j[1].get<qint32>(), j[2].get<qint32>()};
}

std::vector<DisplayMode> modesFromJson(const Json &j)
{
    std::vector<DisplayMode> out;
    if (j.is_array()) {
        for (const Json &m : j)
            out.push_back(modeFromJson(m));
    }
    return out;
}

Json modesToJson(const std::vector<DisplayMode> &modes)
{
    Json out = Json::array();
    for (const auto &m : modes)
        out.push_back(modeToJson(m));
    return out;
}

template <typename T>
T get(const Json &j, const char *key, T fallback)
{
    if (!j.is_object() || !j.contains(key))
        return fallback;
    try {
        return j[key].get<T>();
    } catch (const Json::exception &) {
        appLogger(lcRunner())
                .debug(QStringLiteral("Simulated display member %1 has the wrong type").arg(QLatin1String(key)),
                       errorText(std::current_exception()));
        return fallback;
    }
}

SimulatedMonitor *findPresent(SimulatedDisplays &s, const QString &device)
{
    for (auto &m : s.monitors) {
        if (m.present && m.device == device)
            return &m;
    }
    return nullptr;
}

bool offers(const SimulatedMonitor &m, const DisplayMode &mode)
{
    return std::find(m.modes.begin(), m.modes.end(), mode) != m.modes.end();
}

bool accepts(const SimulatedDisplays &s, const SimulatedMonitor &m, const DisplayMode &mode)
{
    const auto &refused = s.faults.refusedModes;
    return !s.faults.refuseApply && offers(m, mode) && std::find(refused.begin(), refused.end(), mode) == refused.end();
}

} // namespace

SimulatedDisplayBackend::SimulatedDisplayBackend(const QString &file) : m_file(file) {}

SimulatedDisplays SimulatedDisplayBackend::load() const
{
    if (m_file.isEmpty())
        return m_memory;
    SimulatedDisplays s;
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const Json doc = tryParseJson(f.readAll()).value_or(Json());
    if (!doc.is_object())
        return s;
    if (doc.contains("monitors") && doc["monitors"].is_array()) {
        for (const Json &j : doc["monitors"]) {
            SimulatedMonitor m;
            m.device = fromStd(get<std::string>(j, "device", {}));
            const auto g = get<std::vector<int>>(j, "geometry", {});
            if (g.size() == 4)
                m.geometry = QRect(g[0], g[1], g[2], g[3]);
            m.present = get<bool>(j, "present", true);
            m.hasTarget = get<bool>(j, "hasTarget", true);
            m.modes = modesFromJson(j.value("modes", Json::array()));
            m.current = modeFromJson(j.value("current", Json()));
            m.stored = modeFromJson(j.value("stored", Json()));
            m.hdrSupported = get<bool>(j, "hdrSupported", false);
            m.hdrEnabled = get<bool>(j, "hdrEnabled", false);
            m.hdrSwitchResetsMode = get<bool>(j, "hdrSwitchResetsMode", false);
            s.monitors.push_back(m);
        }
    }
    const Json f2 = doc.value("faults", Json::object());
    s.faults.refuseApply = get<bool>(f2, "refuseApply", false);
    s.faults.refusedModes = modesFromJson(f2.value("refusedModes", Json::array()));
    s.faults.refuseStore = get<bool>(f2, "refuseStore", false);
    s.faults.refuseHdr = get<bool>(f2, "refuseHdr", false);
    s.faults.refuseColorInfo = get<bool>(f2, "refuseColorInfo", false);
    s.changes = get<int>(doc, "changes", 0);
    return s;
}

void SimulatedDisplayBackend::save(const SimulatedDisplays &s)
{
    if (m_file.isEmpty()) {
        m_memory = s;
        return;
    }
    Json monitors = Json::array();
    for (const auto &m : s.monitors) {
        monitors.push_back(Json{
                {"device", toStd(m.device)},
                {"geometry", Json::array({m.geometry.x(), m.geometry.y(), m.geometry.width(), m.geometry.height()})},
                {"present", m.present},
                {"hasTarget", m.hasTarget},
                {"modes", modesToJson(m.modes)},
                {"current", modeToJson(m.current)},
                {"stored", modeToJson(m.stored)},
                {"hdrSupported", m.hdrSupported},
                {"hdrEnabled", m.hdrEnabled},
                {"hdrSwitchResetsMode", m.hdrSwitchResetsMode},
        });
    }
    const Json doc{
            {"monitors", monitors},
            {"faults",
             {{"refuseApply", s.faults.refuseApply},
              {"refusedModes", modesToJson(s.faults.refusedModes)},
              {"refuseStore", s.faults.refuseStore},
              {"refuseHdr", s.faults.refuseHdr},
              {"refuseColorInfo", s.faults.refuseColorInfo}}},
            {"changes", s.changes},
    };
    writeFileDurably(m_file, QByteArray::fromStdString(doc.dump(1)));
}

SimulatedDisplays SimulatedDisplayBackend::state() const
{
    QMutexLocker lock(&m_lock);
    return load();
}

void SimulatedDisplayBackend::setState(const SimulatedDisplays &state)
{
    QMutexLocker lock(&m_lock);
    save(state);
}

QString SimulatedDisplayBackend::monitorDeviceAt(const QPoint &point) const
{
    QMutexLocker lock(&m_lock);
    const SimulatedDisplays s = load();
    QString best;
    qint64 bestDistance = -1;
    for (const auto &m : s.monitors) {
        if (!m.present)
            continue;
        const qint64 dx = std::max({m.geometry.left() - point.x(), 0, point.x() - m.geometry.right()});
        const qint64 dy = std::max({m.geometry.top() - point.y(), 0, point.y() - m.geometry.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            best = m.device;
            bestDistance = distance;
        }
    }
    return best;
}

QString SimulatedDisplayBackend::monitorDeviceOfWindow(QWindow *window)
{
    if (!window)
        return {};
    return monitorDeviceAt(window->geometry().center());
}

std::vector<DisplayMode> SimulatedDisplayBackend::enumerateModes(const QString &device)
{
    QMutexLocker lock(&m_lock);
    SimulatedDisplays s = load();
    const SimulatedMonitor *m = findPresent(s, device);
    return m ? m->modes : std::vector<DisplayMode>{};
}

std::optional<DisplayMode> SimulatedDisplayBackend::currentMode(const QString &device)
{
    QMutexLocker lock(&m_lock);
    SimulatedDisplays s = load();
    const SimulatedMonitor *m = findPresent(s, device);
    if (!m)
        return std::nullopt;
    return m->current;
}

std::optional<DisplayMode> SimulatedDisplayBackend::storedMode(const QString &device)
{
    QMutexLocker lock(&m_lock);
    SimulatedDisplays s = load();
    const SimulatedMonitor *m = findPresent(s, device);
    if (!m)
        return std::nullopt;
    return m->stored;
}

bool SimulatedDisplayBackend::storeMode(const QString &device, const DisplayMode &mode)
{
    QMutexLocker lock(&m_lock);
    SimulatedDisplays s = load();
    SimulatedMonitor *m = findPresent(s, device);
    if (!m || s.faults.refuseStore || !offers(*m, mode))
        return false;
    m->stored = mode;
    save(s);
    return true;
}

bool SimulatedDisplayBackend::applyStoredMode(const QString &device)
{
    QMutexLocker lock(&m_lock);
    SimulatedDisplays s = load();
    SimulatedMonitor *m = findPresent(s, device);
    if (!m || !accepts(s, *m, m->stored))
        return false;
    m->current = m->stored;
    ++s.changes;
    save(s);
    return true;
}

bool SimulatedDisplayBackend::applyMode(const QString &device, const DisplayMode &mode)
{
    QMutexLocker lock(&m_lock);
    SimulatedDisplays s = load();
    SimulatedMonitor *m = findPresent(s, device);
    if (!m || !accepts(s, *m, mode))
        return false;
    m->current = mode;
    ++s.changes;
    save(s);
    return true;
}

std::optional<DisplayTarget> SimulatedDisplayBackend::findDisplayTarget(const QString &device)
{
    QMutexLocker lock(&m_lock);
    SimulatedDisplays s = load();
    for (std::size_t i = 0; i < s.monitors.size(); ++i) {
        const auto &m = s.monitors[i];
        if (m.present && m.hasTarget && m.device == device)
            return DisplayTarget{1, quint32(i)};
    }
    return std::nullopt;
}

std::optional<AdvancedColorInfo> SimulatedDisplayBackend::advancedColorInfo(const DisplayTarget &target)
{
    QMutexLocker lock(&m_lock);
    SimulatedDisplays s = load();
    if (s.faults.refuseColorInfo || target.targetId >= s.monitors.size())
        return std::nullopt;
    const auto &m = s.monitors[target.targetId];
    if (!m.present)
        return std::nullopt;
    return AdvancedColorInfo{m.hdrSupported, m.hdrSupported && m.hdrEnabled};
}

bool SimulatedDisplayBackend::setHdrState(const DisplayTarget &target, bool enable)
{
    QMutexLocker lock(&m_lock);
    SimulatedDisplays s = load();
    if (s.faults.refuseHdr || target.targetId >= s.monitors.size())
        return false;
    auto &m = s.monitors[target.targetId];
    if (!m.present || !m.hdrSupported)
        return false;
    m.hdrEnabled = enable;
    if (m.hdrSwitchResetsMode)
        m.current = m.stored;
    ++s.changes;
    save(s);
    return true;
}

} // namespace zorvan::runner
