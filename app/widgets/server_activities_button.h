#pragma once

#include "app/utils/abort_controller.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan {

// The state of the app bar's server activities button: the panel of the
// online servers' background activities under it, loaded when it opens and
// again 3 seconds after each completed load while it stays open. Every load
// carries a generation and a cancellation handle, so closing the panel drops
// a load still running. UI thread only.
class ServerActivitiesButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY panelOpenChanged)
    Q_PROPERTY(QVariantList activities READ activities NOTIFY activitiesChanged)
public:
    // Loads the activities; it may give up once `abort` fires.
    using Loader = std::function<QCoro::Task<QVariantList>(std::shared_ptr<AbortController> abort)>;

    static constexpr qint64 pollIntervalMs = 3'000;

    explicit ServerActivitiesButtonState(QObject *parent = nullptr);
    ~ServerActivitiesButtonState() override;

    void setLoader(Loader loader) { m_loader = std::move(loader); }
    bool panelOpen() const { return m_panelOpen; }
    const QVariantList &activities() const { return m_activities; }
    quint64 loadGeneration() const { return m_loadGeneration; }

    // Opens the panel (and loads) or closes it.
    Q_INVOKABLE void togglePanel();
    // The button left the tree: the panel goes with it.
    Q_INVOKABLE void deactivate() { removeOverlay(); }
    // Closes the panel: no more polls, the running load is cancelled and its
    // late result ignored.
    void removeOverlay();

Q_SIGNALS:
    void panelOpenChanged();
    void activitiesChanged();

private:
    QCoro::Task<void> load();

    Loader m_loader;
    bool m_panelOpen = false;
    QVariantList m_activities;
    ClockTimer m_pollTimer;
    std::shared_ptr<AbortController> m_runningLoad;
    quint64 m_loadGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zorvan
