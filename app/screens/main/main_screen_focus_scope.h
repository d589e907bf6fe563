#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

class MainScreenFocusScope;

// What QML below a main screen reads as `MainScreenFocusScope.scope`: the
// nearest scope above the item, null outside a main screen.
class MainScreenFocusScopeAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(zorvan::MainScreenFocusScope *scope READ scope NOTIFY scopeChanged)
public:
    explicit MainScreenFocusScopeAttached(QObject *owner);
    MainScreenFocusScope *scope() const;

Q_SIGNALS:
    void scopeChanged();

private:
    void resolve();
    QPointer<QQuickItem> m_item;
    QPointer<MainScreenFocusScope> m_scope;
};

// The main screen's geometry and callbacks for what lies below it: tab bodies
// reach the rail (`focusSidebar`), select a library and open settings through
// it, and full-bleed parts (TV toolbars, the spotlight) read where the content
// starts and how far the rail reaches over it. The offset values
// (`foregroundLeft`, `sideNavigationBleed`) and the widths (`foregroundWidth`,
// `fullBleedWidth`, `restingNavigationWidth`) notify apart, so a reader of one
// kind is not disturbed by changes of the other. UI thread only.
class MainScreenFocusScope : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(MainScreenFocusScopeAttached)
    Q_PROPERTY(double sideNavigationBleed READ sideNavigationBleed WRITE setSideNavigationBleed NOTIFY offsetChanged)
    Q_PROPERTY(double foregroundLeft READ foregroundLeft WRITE setForegroundLeft NOTIFY offsetChanged)
    Q_PROPERTY(double restingNavigationWidth READ restingNavigationWidth WRITE setRestingNavigationWidth NOTIFY
                       layoutChanged)
    Q_PROPERTY(double foregroundWidth READ foregroundWidth WRITE setForegroundWidth NOTIFY layoutChanged)
    Q_PROPERTY(double fullBleedWidth READ fullBleedWidth WRITE setFullBleedWidth NOTIFY layoutChanged)

public:
    explicit MainScreenFocusScope(QQuickItem *parent = nullptr);

    double sideNavigationBleed() const { return m_sideNavigationBleed; }
    double foregroundLeft() const { return m_foregroundLeft; }
    double restingNavigationWidth() const { return m_restingNavigationWidth; }
    double foregroundWidth() const { return m_foregroundWidth; }
    double fullBleedWidth() const { return m_fullBleedWidth; }
    void setSideNavigationBleed(double value);
    void setForegroundLeft(double value);
    void setRestingNavigationWidth(double value);
    void setForegroundWidth(double value);
    void setFullBleedWidth(double value);

    // The main screen's callbacks; they never cause a rebuild.
    std::function<void()> focusSidebar;
    std::function<void(const QString &)> selectLibrary;
    std::function<void()> openSettings;
    Q_INVOKABLE void requestFocusSidebar();
    Q_INVOKABLE void requestSelectLibrary(const QString &libraryGlobalKey);
    Q_INVOKABLE void requestOpenSettings();

    // The nearest scope above `item`, or null.
    static MainScreenFocusScope *of(const QQuickItem *item);
    // Nothing without a scope.
    static void focusSidebarOf(const QQuickItem *item);
    // 0 without a scope.
    static double sideNavigationBleedOf(const QQuickItem *item);
    static double foregroundLeftOf(const QQuickItem *item);
    // The scope's width when above 0, else the width of the item's window.
    static double foregroundWidthOf(const QQuickItem *item);
    static double fullBleedWidthOf(const QQuickItem *item);
    static QSizeF foregroundSizeOf(const QQuickItem *item);

    static MainScreenFocusScopeAttached *qmlAttachedProperties(QObject *object);

Q_SIGNALS:
    void offsetChanged();
    void layoutChanged();

private:
    void setValue(double &field, double value, void (MainScreenFocusScope::*signal)());
    double m_sideNavigationBleed = 0;
    double m_foregroundLeft = 0;
    double m_restingNavigationWidth = 0;
    double m_foregroundWidth = 0;
    double m_fullBleedWidth = 0;
};

} // namespace zorvan
