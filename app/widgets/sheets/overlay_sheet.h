#pragma once

#include "app/keys/key_event.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QJSValue>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QQmlComponent;
class QQmlEngine;

namespace zorvan {

class FocusManager;
class FocusNode;
class FrameScheduler;
class OverlaySheetController;
class Route;

// Size limits of a sheet (unbounded: infinity).
struct SheetConstraints
{
    qreal maxWidth = std::numeric_limits<qreal>::infinity();
    qreal maxHeight = std::numeric_limits<qreal>::infinity();
    bool operator==(const SheetConstraints &) const = default;
};

// Wide screens (above 600) get at most 700 wide and 0.75 of the height, capped
// at 720 unless on a TV; narrow ones the full width.
SheetConstraints defaultSheetConstraints(QSizeF screen, bool tv);
// 16 on either side of a sheet on a screen wider than 600, else 0.
qreal sheetHorizontalInset(qreal screenWidth);
// The widest a sheet may be on `available` width with `inset` on either side.
qreal sheetMaxChildWidth(qreal available, qreal inset);
// Where a sheet of `child` size sits on `screen`: centred on `anchor` (clamped
// inside the insets) when given, else by `alignment` (-1..1 on both axes).
QPointF sheetPosition(QSizeF screen, QSizeF child, QPointF alignment, std::optional<qreal> anchor, qreal inset);
// How far a sheet of `height` must be dragged down to go: a quarter of it,
// at least 96, at most 0.6 of it.
qreal sheetDismissThreshold(qreal height);

// How many sheet stacks and fallback modal sheets are open; other parts hide
// themselves while any is (the music mini player).
class OpenSheetCount : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int value READ value NOTIFY valueChanged)

public:
    using QObject::QObject;
    int value() const { return m_value; }
    void add(int delta);

Q_SIGNALS:
    void valueChanged();

private:
    int m_value = 0;
};

struct SheetShowOptions
{
    // (0, 1) bottom centre; a negative y aligns the sheet to the top.
    QPointF alignment{0, 1};
    std::optional<SheetConstraints> constraints;
    // The objectName of the item inside the page that takes the focus when the
    // page is shown in keyboard mode.
    QString initialFocusNode;
    bool showDragHandle = false;
};

// Shows in-app sheets above a screen without a route: a stack of pages, each
// with a result its caller awaits. It dims the screen behind, slides the sheet
// in and out (250 ms), lets a pointer drag a bottom sheet away, moves focus
// into the sheet for keys and takes Back before the screen does.
// OverlaySheetHost.qml draws it; `sheetScope` is the item the sheet's focus
// scope is attached to and `pageHolder` where pages are placed.
class OverlaySheetHostState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ isOpen NOTIFY stateChanged)
    Q_PROPERTY(bool closing READ isClosing NOTIFY stateChanged)
    Q_PROPERTY(int generation READ generation NOTIFY stateChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY stateChanged)
    Q_PROPERTY(QQuickItem *currentPage READ currentPage NOTIFY stateChanged)
    Q_PROPERTY(bool topAligned READ isTopAligned NOTIFY stateChanged)
    Q_PROPERTY(bool dragEnabled READ isDragEnabled NOTIFY stateChanged)
    Q_PROPERTY(QPointF alignment READ alignment NOTIFY stateChanged)
    Q_PROPERTY(qreal maxSheetWidth READ maxSheetWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal maxSheetHeight READ maxSheetHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal horizontalInset READ horizontalInset NOTIFY layoutChanged)
    Q_PROPERTY(qreal dragOffset READ dragOffset NOTIFY dragChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY dragChanged)
    Q_PROPERTY(qreal sheetHeight MEMBER m_sheetHeight NOTIFY sheetHeightChanged)
    Q_PROPERTY(bool canPop MEMBER m_canPop NOTIFY optionsChanged)
    // The TV layout; also when the window's focus manager reports a TV.
    Q_PROPERTY(bool tvMode MEMBER m_tvMode NOTIFY optionsChanged)
    Q_PROPERTY(QQuickItem *sheetScope READ sheetScope WRITE setSheetScope NOTIFY optionsChanged)
    Q_PROPERTY(QQuickItem *pageHolder MEMBER m_pageHolder NOTIFY optionsChanged)
    Q_PROPERTY(zorvan::OpenSheetCount *openSheetCount MEMBER m_openSheetCount NOTIFY optionsChanged)
    Q_PROPERTY(zorvan::OverlaySheetController *controller READ controller CONSTANT)

public:
    static constexpr int animationMs = 250;
    static constexpr qreal flingVelocity = 500;

    explicit OverlaySheetHostState(QQuickItem *parent = nullptr);
    ~OverlaySheetHostState() override;

    OverlaySheetController *controller() const { return m_controller.get(); }
    // After-frame work; by default the frames of the window's focus manager.
    void setFrameScheduler(FrameScheduler *frames) { m_frames = frames; }

    QCoro::Task<QVariant> show(QQmlComponent &builder, SheetShowOptions options = {});
    QCoro::Task<QVariant> push(QQmlComponent &builder);
    void pop(const QVariant &result = {});
    void close(const QVariant &result = {});
    void refocus() { autoFocus(false); }

    // The same for QML: `then` (optional) is called with the page's result.
    Q_INVOKABLE void showPage(QQmlComponent *builder, const QVariantMap &options = {}, const QJSValue &then = {});
    Q_INVOKABLE void pushPage(QQmlComponent *builder, const QJSValue &then = {});
    Q_INVOKABLE void popPage(const QVariant &result = {}) { pop(result); }
    Q_INVOKABLE void closeSheet(const QVariant &result = {}) { close(result); }
    Q_INVOKABLE void refocusSheet() { refocus(); }

    // Pointer input from the view.
    Q_INVOKABLE void barrierTapped() { close(); }
    Q_INVOKABLE void rememberPointerPosition(qreal x) { m_lastMouseX = x; }
    Q_INVOKABLE void dragStarted();
    Q_INVOKABLE void dragUpdated(qreal deltaY);
    Q_INVOKABLE void dragEnded(qreal velocityY);
    // Scroll notifications of the page; true when the sheet consumed it.
    Q_INVOKABLE bool pageOverscrolled(qreal overscroll);
    Q_INVOKABLE bool pageScrolled(qreal position);
    Q_INVOKABLE bool pageScrollEnded();
    // Dismisses when dragged past the threshold or flung down, else snaps back.
    Q_INVOKABLE void checkDismiss(qreal velocityY);
    // Where the view places a sheet of this size.
    Q_INVOKABLE QPointF sheetPosition(qreal width, qreal height) const;
    // A pop of the enclosing route was asked for: whether it may go ahead; when
    // not, Back acts on the sheet (or `popBlocked` is told).
    Q_INVOKABLE bool handlePopRequest();

    bool isOpen() const { return m_open; }
    bool isClosing() const { return m_closing; }
    // How many times a sheet was shown; the view slides a new one in.
    int generation() const { return int(m_shows.generation()); }
    int pageCount() const { return int(m_entries.size()); }
    bool isTopAligned() const { return m_alignment.y() < 0; }
    bool isDragEnabled() const { return m_showDragHandle && !isTv() && !isTopAligned(); }
    bool isTv() const;
    QPointF alignment() const { return m_alignment; }
    std::optional<qreal> horizontalAnchor() const { return m_anchor; }
    qreal maxSheetWidth() const;
    qreal maxSheetHeight() const;
    qreal horizontalInset() const { return sheetHorizontalInset(width()); }
    qreal dragOffset() const { return m_dragOffset; }
    bool isDragging() const { return m_dragging; }
    QQuickItem *sheetScope() const { return m_sheetScope; }
    void setSheetScope(QQuickItem *scope);
    QQuickItem *currentPage() const;

    // The host nearest above `item` (or `item` itself).
    static OverlaySheetHostState *nearest(QQuickItem *item);

Q_SIGNALS:
    void stateChanged();
    void layoutChanged();
    void dragChanged();
    void sheetHeightChanged();
    void optionsChanged();
    // True when a sheet opens on a closed host, false once the stack has closed.
    void openChanged(bool open);
    // A pop was refused while no sheet was open, or while the stack closes.
    void popBlocked();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct Entry
    {
        QPointer<QQuickItem> page;
        Promise<QVariant> result;
        QString initialFocusNode;
    };

    std::unique_ptr<Entry> makeEntry(QQmlComponent &builder, const QString &initialFocusNode);
    void completeAll(const QVariant &result);
    void finishClose(const QVariant &result);
    void autoFocus(bool clearSelectSuppression = true);
    // `forget` drops the focus held from before the sheet opened (kept while
    // the sheet slides out, in case it is shown again).
    void restoreFocusBeforeOpen(bool forget = true);
    void focusFirstDescendant();
    void updatePages();
    std::optional<qreal> resolveHorizontalAnchor(QPointF alignment) const;
    KeyResult handleKeyEvent(const AppKeyEvent &event);
    void handleBack();
    FocusManager *manager() const;
    FrameScheduler *frames() const;
    bool isKeyboardMode() const;
    void setDragOffset(qreal offset);
    // A pop of the route holding the host goes through handlePopRequest.
    void guardEnclosingRoute();

    std::unique_ptr<OverlaySheetController> m_controller;
    std::vector<std::unique_ptr<Entry>> m_entries;
    ClockTimer m_closeTimer;
    FrameScheduler *m_frames = nullptr;
    QPointer<QQuickItem> m_sheetScope;
    // What had the focus when the stack opened; it gets it back when the stack closes.
    QPointer<FocusNode> m_focusBeforeOpen;
    QPointer<QQuickItem> m_pageHolder;
    QPointer<OpenSheetCount> m_openSheetCount;
    QPointer<Route> m_guardedRoute;
    bool m_open = false;
    bool m_closing = false;
    bool m_showDragHandle = false;
    std::optional<SheetConstraints> m_constraints;
    QPointF m_alignment{0, 1};
    std::optional<qreal> m_lastMouseX;
    std::optional<qreal> m_anchor;
    LifeGuard m_shows; // every show supersedes the one before
    qreal m_dragOffset = 0;
    bool m_dragging = false;
    qreal m_sheetHeight = 0;
    bool m_canPop = true;
    bool m_tvMode = false;
};

struct AdaptiveSheetOptions
{
    bool isScrollControlled = false;
    bool showDragHandle = false;
};

// The way code below a host reaches it. The adaptive entry points use the
// nearest host and fall back to a modal bottom-sheet route on the nearest
// navigator when there is none (counted in `fallbackCount` while it is up).
class OverlaySheetController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each OverlaySheetHost makes its own")

public:
    explicit OverlaySheetController(OverlaySheetHostState &host) : m_host(host) {}

    QCoro::Task<QVariant> show(QQmlComponent &builder, SheetShowOptions options = {})
    {
        return m_host.show(builder, std::move(options));
    }
    QCoro::Task<QVariant> push(QQmlComponent &builder) { return m_host.push(builder); }
    void pop(const QVariant &result = {}) { m_host.pop(result); }
    void close(const QVariant &result = {}) { m_host.close(result); }
    void refocus() { m_host.refocus(); }
    OverlaySheetHostState &host() const { return m_host; }

    // The controller of the nearest host; a programming error without one.
    static OverlaySheetController &of(QQuickItem *context);
    static OverlaySheetController *maybeOf(QQuickItem *context);

    static QCoro::Task<QVariant> showAdaptive(QQuickItem *context, QQmlComponent &builder,
                                              AdaptiveSheetOptions options = {},
                                              OpenSheetCount *fallbackCount = nullptr);
    static QCoro::Task<QVariant> pushAdaptive(QQuickItem *context, QQmlComponent &builder,
                                              AdaptiveSheetOptions options = {},
                                              OpenSheetCount *fallbackCount = nullptr);
    // The page of the QML file `page` shown as showAdaptive does, with
    // `properties` set on it once it is made.
    static QCoro::Task<QVariant> showAdaptivePage(QQuickItem *context, QUrl page, QVariantMap properties,
                                                  AdaptiveSheetOptions options = {},
                                                  OpenSheetCount *fallbackCount = nullptr);
    // The same pushed as pushAdaptive does: onto the open sheet when there is one.
    static QCoro::Task<QVariant> pushAdaptivePage(QQuickItem *context, QUrl page, QVariantMap properties,
                                                  AdaptiveSheetOptions options = {},
                                                  OpenSheetCount *fallbackCount = nullptr);
    static void popAdaptive(QQuickItem *context, const QVariant &result = {});
    static void closeAdaptive(QQuickItem *context, const QVariant &result = {});

private:
    OverlaySheetHostState &m_host;
};

} // namespace zorvan
