#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

namespace zorvan {

// Follows one value picked out of a change notifier and reports only real
// changes: on each notification the selector runs again, and onChanged is
// called when the result differs from the last one. Stops listening when
// destroyed. T needs ==.
template <typename T>
class ListenableSelector
{
public:
    template <typename Sender, typename Signal>
    ListenableSelector(Sender *listenable, Signal signal, std::function<T()> selector,
                       std::function<void(const T &)> onChanged)
        : m_selector(std::move(selector)), m_onChanged(std::move(onChanged)), m_value(m_selector())
    {
        listen(listenable, signal);
    }
    ~ListenableSelector() { QObject::disconnect(m_connection); }
    ListenableSelector(const ListenableSelector &) = delete;
    ListenableSelector &operator=(const ListenableSelector &) = delete;

    const T &value() const { return m_value; }

    // Listens to another notifier from now on and takes the selector's value
    // again (reported when it differs).
    template <typename Sender, typename Signal>
    void setListenable(Sender *listenable, Signal signal)
    {
        if (listenable != m_listenable) {
            QObject::disconnect(m_connection);
            listen(listenable, signal);
        }
        handleChange();
    }
    void setSelector(std::function<T()> selector)
    {
        m_selector = std::move(selector);
        handleChange();
    }

private:
    template <typename Sender, typename Signal>
    void listen(Sender *listenable, Signal signal)
    {
        m_listenable = listenable;
        m_connection = listenable ? QObject::connect(listenable, signal, listenable, [this] { handleChange(); })
                                  : QMetaObject::Connection();
    }
    void handleChange()
    {
        T next = m_selector();
        if (next == m_value)
            return;
        m_value = std::move(next);
        if (m_onChanged)
            m_onChanged(m_value);
    }

    std::function<T()> m_selector;
    std::function<void(const T &)> m_onChanged;
    T m_value;
    QObject *m_listenable = nullptr;
    QMetaObject::Connection m_connection;
};

} // namespace zorvan
