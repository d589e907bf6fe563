/*
 * Keeps one fixed-length status line up to date in a file that another process can poll. Render
 * signals store frame times and a count in atomics, while an application-wide event filter counts
 * input in plain fields. Both meet in write(), which runs on the UI thread at each counted event
 * and each timer tick. The object is a child of the window and closes its descriptor when it is
 * destroyed.
 */
#include "app/composition/root/test_frame_report.h"

#ifdef ZORVAN_TEST_HOOKS
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#endif

namespace zorvan {

#ifdef ZORVAN_TEST_HOOKS
namespace {

// Whole milliseconds, the rest cut off: 12 s and 345,678,901 ns give 12345. The cast comes before
// the multiplication, so the product is 64 bits wide.
qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Ctrl+K thus counts as one key press: the press of Ctrl is passed over and that of K is counted.
bool isModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

class TestFrameReport final : public QObject
{
public:
    TestFrameReport(QQuickWindow &window, int fd) : QObject(&window), m_window(&window), m_fd(fd)
    {
        // Both emitted on the render thread where the scene graph has one: a
        // frame is under way from its synchronisation until it is shown.
        connect(
                &window, &QQuickWindow::beforeSynchronizing, this,
                [this] { m_syncMs.store(monotonicMs(), std::memory_order_relaxed); }, Qt::DirectConnection);
        connect(
                &window, &QQuickWindow::frameSwapped, this,
                [this] {
                    // May run on the render thread, so it touches only atomics. Relaxed order does
                    // not tie them together: a line can pair a new frame_ms with the previous
                    // count.
                    m_frameMs.store(monotonicMs(), std::memory_order_relaxed);
                    m_frames.fetch_add(1, std::memory_order_relaxed);
                },
                Qt::DirectConnection);
        // A filter on the application object sees events before their receivers do, so the counts
        // cover the program's other windows as well as m_window.
        QCoreApplication::instance()->installEventFilter(this);
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(50);
        connect(&m_beat, &QTimer::timeout, this, &TestFrameReport::write);
        m_beat.start();
        // Puts a full line in the file before the first beat is due.
        write();
    }

    ~TestFrameReport() override { ::close(m_fd); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window gets each input event once; the items it hands it on to
        // are not counted again.
        if (!watched->isWindowType())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (!isModifier(static_cast<QKeyEvent *>(event)->key())) {
                ++m_keys;
                write();
            }
            break;
        case QEvent::MouseButtonPress:
            ++m_buttons;
            write();
            break;
        case QEvent::Wheel:
            ++m_wheels;
            write();
            break;
        default:
            break;
        }
        // False lets the event go on to its receiver; the filter only watches.
        return false;
    }

private:
    // Text of 180 characters gets 59 spaces and a newline, 240 bytes in all; text beyond 239
    // characters is cut.
    void write()
    {
        QByteArray line = QByteArray("frames ") + QByteArray::number(m_frames.load(std::memory_order_relaxed))
                + " frame_ms " + QByteArray::number(m_frameMs.load(std::memory_order_relaxed)) + " sync_ms "
                + QByteArray::number(m_syncMs.load(std::memory_order_relaxed)) + " keys " + QByteArray::number(m_keys)
                + " buttons " + QByteArray::number(m_buttons) + " wheels " + QByteArray::number(m_wheels) + " beat_ms "
                + QByteArray::number(monotonicMs()) + focusWords();
        // One fixed-size write at the start: a reader never sees a shorter
        // line's leftovers.
        line = line.leftJustified(kLineSize - 1, ' ', true) + '\n';
        if (::pwrite(m_fd, line.constData(), size_t(line.size()), 0) != line.size())
            return; // the suite reads a stale beat and waits on
    }

    // Where the keyboard focus is, in the window's coordinates.
    QByteArray focusWords() const
    {
        FocusManager *focus = m_window ? FocusManager::of(*m_window) : nullptr;
        FocusNode *node = focus ? focus->primaryFocus() : nullptr;
        QQuickItem *item = node ? node->item() : nullptr;
        QRect bounds(-1, -1, 0, 0);
        bool shown = false;
        if (item) {
            // Rounded outwards to whole units: x 10.4 with width 20.2 ends at 30.6 and is reported
            // as x 10, width 21.
            bounds = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
            shown = item->isVisible();
            // isVisible() already takes hidden ancestors into account, but opacity does not, so
            // the walk looks for a fully transparent item up to the root.
            for (const QQuickItem *up = item; up && shown; up = up->parentItem())
                shown = up->opacity() > 0;
        }
        return " focus_x " + QByteArray::number(bounds.x()) + " focus_y " + QByteArray::number(bounds.y()) + " focus_w "
                + QByteArray::number(bounds.width()) + " focus_h " + QByteArray::number(bounds.height())
                + " focus_shown " + QByteArray::number(shown ? 1 : 0);
    }

    // The suite reads the first 256 bytes.
    static constexpr int kLineSize = 240;
    QPointer<QQuickWindow> m_window;
    int m_fd;
    std::atomic<quint64> m_frames{0};
    std::atomic<qint64> m_frameMs{0};
    std::atomic<qint64> m_syncMs{0};
    quint64 m_keys = 0;
    quint64 m_buttons = 0;
    quint64 m_wheels = 0;
    QTimer m_beat;
};

} // namespace
#endif

void startTestFrameReport(QQuickWindow &window)
{
#ifdef ZORVAN_TEST_HOOKS
    const QByteArray path = qgetenv("ZORVAN_TEST_FRAME_REPORT");
    if (path.isEmpty())
        return;
    // O_TRUNC drops the report of an earlier run, O_NOFOLLOW makes the open fail when the path
    // ends in a symbolic link, and O_CLOEXEC keeps the descriptor out of programs started from
    // here.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qWarning("ZORVAN_TEST_FRAME_REPORT ignored: %s cannot be written", path.constData());
        return;
    }
    // The window owns the object as its parent. The constructor needs an existing
    // QCoreApplication, since it installs its filter there.
    new TestFrameReport(window, fd);
#else
    Q_UNUSED(window);
#endif
}

} // namespace zorvan
