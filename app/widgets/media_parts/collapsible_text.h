#pragma once

#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

class FrameScheduler;

// A description cut to `maxLines` at `width`: when it overflows, the text up
// to the point 54 px left of the right edge on the last visible line
// (trailing white space removed), which leaves room for the "···" badge.
struct CollapsedText
{
    bool overflows = false;
    QString shownText;
};
CollapsedText collapseText(const QString &text, const QFont &font, double width, int maxLines);

// The state of CollapsibleText.qml: collapsed at first; the toggle flips it
// (only while the text overflows). Every change of the overflow value is
// reported once, after the frame, unless it changed again meanwhile.
class CollapsibleTextState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int maxLines READ maxLines WRITE setMaxLines NOTIFY maxLinesChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(bool expanded READ isExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool overflows READ overflows NOTIFY layoutChanged)
    Q_PROPERTY(QString shownText READ shownText NOTIFY layoutChanged)

public:
    static constexpr double badgeRoom = 54;

    explicit CollapsibleTextState(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    double availableWidth() const { return m_width; }
    void setAvailableWidth(double width);
    bool isExpanded() const { return m_expanded; }
    bool overflows() const { return m_layout.overflows; }
    // Collapsed: the cut text; expanded, or when it fits: the whole text.
    QString shownText() const;

    Q_INVOKABLE void toggleExpanded();
    // Tests and hosts without a window.
    void setFrameScheduler(FrameScheduler *frames) { m_frames = frames; }

Q_SIGNALS:
    // Each input when it is set to another value, before the text is laid out again.
    void textChanged();
    void maxLinesChanged();
    void fontChanged();
    void availableWidthChanged();
    // The overflow and the text shown, laid out again.
    void layoutChanged();
    void expandedChanged();
    // The overflow value, after the frame in which it changed.
    void overflowChanged(bool overflows);

private:
    void relayout();
    void _reportOverflow(bool overflows);
    FrameScheduler *frames() const;

    QString m_text;
    int m_maxLines = 3;
    QFont m_font;
    double m_width = 0;
    bool m_expanded = false;
    CollapsedText m_layout;
    std::optional<bool> m_reported;
    FrameScheduler *m_frames = nullptr;
};

} // namespace zorvan
