#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>

#include <functional>

namespace zorvan {

// What a page's environment does through the page's view: frames, input mode,
// snack bars, dialogs and leaving the page on the navigator nearest to it.
class ViewHandle
{
public:
    void setView(QQuickItem *view) { m_view = view; }
    QQuickItem *view() const { return m_view.data(); }
    void afterNextFrame(std::function<void()> action) const;
    bool isKeyboardMode() const;
    void showSnackBar(const QString &text, int style) const; // 0 info, 1 success, 2 error
    void pop(const QVariant &result) const;

private:
    QPointer<QQuickItem> m_view;
};

} // namespace zorvan
