#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QWindow;

namespace zorvan {

// The main window as the application sees it: initialised by the start-up
// gate "window-manager", hidden at exit, kept open on a close request while
// close prevention is on (the request is reported instead), closed on
// request, and reporting when it gains or loses the focus. UI thread only.
class WindowManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> ensureInitialized() = 0;
    virtual QCoro::Task<void> hide() = 0;
    // While on, closing the window only emits closeRequested.
    virtual QCoro::Task<void> setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    // Closes the window (also while close prevention is on).
    virtual QCoro::Task<void> close() = 0;
    // Whether the window is kept above the others (Qt::WindowStaysOnTopHint).
    virtual QCoro::Task<bool> isAlwaysOnTop() = 0;
    virtual QCoro::Task<void> setAlwaysOnTop(bool onTop) = 0;

Q_SIGNALS:
    // The user asked to close the window while close prevention was on.
    void closeRequested();
    void focused();
    void blurred();
    // The window entered or left the system's full-screen state.
    void enteredFullScreen();
    void leftFullScreen();
};

// The window manager over the runner's main window (the engine host's view).
class QuickWindowManager final : public WindowManager
{
    Q_OBJECT
public:
    explicit QuickWindowManager(QWindow &window, QObject *parent = nullptr);

    QCoro::Task<void> ensureInitialized() override;
    QCoro::Task<void> hide() override;
    QCoro::Task<void> setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return m_preventClose; }
    QCoro::Task<void> close() override;
    QCoro::Task<bool> isAlwaysOnTop() override;
    QCoro::Task<void> setAlwaysOnTop(bool onTop) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    bool m_initialized = false;
    bool m_preventClose = false;
    bool m_closing = false;
    bool m_fullScreen = false;
};

} // namespace zorvan
