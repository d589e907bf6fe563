#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

class IptvPlayerScreenState;

// The player page's programme panel and now/next block: the playing
// channel's programmes, the one on air and the next one, as of the last
// update. IptvProgrammeInfo.qml reads it as the page's `programme`. Owned by
// its page. UI thread only.
class IptvProgrammePanel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per player page: IptvPlayerScreenState.programme")
    // The programme on air.
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentChanged)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged)
    // Its times and how far it has come.
    Q_PROPERTY(QString timingLine READ timingLine NOTIFY timingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY timingChanged)
    // The programme after it.
    Q_PROPERTY(QString nextLine READ nextLine NOTIFY nextChanged)

public:
    // The page must outlive this object (it owns it).
    explicit IptvProgrammePanel(IptvPlayerScreenState &screen) : m_screen(screen) {}

    const QList<Programme> &programmes() const { return m_programmes; }
    // The channel's programmes; none: the panel is empty until they come.
    void setProgrammes(QList<Programme> programmes);
    // Finds the programme on air and the next one, as of now.
    void update();
    // The page's texts changed: every line is told again.
    void textsChanged();

    // "No guide information" without a programme on air.
    QString currentTitle() const;
    bool hasCurrent() const { return m_current.has_value(); }
    QString timingLine() const;
    double progress() const;
    QString nextLine() const;

Q_SIGNALS:
    void currentChanged();
    void timingChanged();
    void nextChanged();

private:
    IptvPlayerScreenState &m_screen;
    QList<Programme> m_programmes;
    std::optional<Programme> m_current;
    std::optional<Programme> m_next;
    qint64 m_panelNowMs = 0;
};

} // namespace zorvan
