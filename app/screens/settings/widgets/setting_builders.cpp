/*
 * Follows a list of preferences through one connection per value holder and folds their changes
 * into a single revision counter.
 */
#include "app/screens/settings/widgets/setting_builders.h"

namespace zorvan {

SettingValueBuilder::SettingValueBuilder(QString key, std::function<QVariant()> read, QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_read(std::move(read))
{}

SettingsBuilder::SettingsBuilder(const PreferenceServices &preferences, PrefList prefs, QObject *parent)
    : QObject(parent)
{
    preferences.settingsInstance(); // the state error before start-up initialised it
    m_settings = preferences.settingsOrNull();
    bind(prefs);
}

SettingsBuilder::~SettingsBuilder()
{
    unbind();
}

bool SettingsBuilder::setPrefs(PrefList prefs)
{
    QStringList keys;
    keys.reserve(qsizetype(prefs.size()));
    for (const auto &pref : prefs)
        keys.append(pref->key());
    // Order counts: going from keys a, b to b, a binds again. Rebinding itself neither raises the
    // revision nor emits `changed`; the caller learns of it from the return value.
    if (keys == m_keys)
        return false;
    unbind();
    bind(prefs);
    return true;
}

void SettingsBuilder::bind(const PrefList &prefs)
{
    m_keys.clear();
    for (const auto &pref : prefs) {
        m_keys.append(pref->key());
        ObservableValueBase &holder = pref->bindListenableValue(*m_settings);
        m_connections.push_back(connect(&holder, &ObservableValueBase::changed, this, [this] {
            // Raised before the signal, so a QML binding that re-reads `revision` on `changed`
            // gets the new number.
            ++m_revision;
            Q_EMIT changed();
        }));
    }
}

void SettingsBuilder::unbind()
{
    // The holders are shared and outlive this list, so without disconnecting, dropped keys would
    // go on raising the revision.
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
}

} // namespace zorvan
