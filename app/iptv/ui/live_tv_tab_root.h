#pragma once

#include "app/iptv/ui/iptv_controller.h"
#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

#include <functional>

namespace zorvan {

// The reserved picker values: no playlist id begins with U+0000.
namespace LiveTvSourceValues {
inline QString server()
{
    return QStringLiteral("server");
}
inline QString add()
{
    return QStringLiteral(u"\u0000add");
}
inline QString manage()
{
    return QStringLiteral(u"\u0000manage");
}
} // namespace LiveTvSourceValues

// The rows of the Live TV source picker, read once when it opens: one per
// playlist, the media servers' live TV when a server offers it, then "Add
// playlist" and, with a playlist, "Manage playlists".
class LiveTvSourcePicker : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the Live TV tab")
    // The row that takes the focus when the sheet opens: the chosen source's, else the first.
    Q_PROPERTY(int initialRow READ initialRow CONSTANT)

public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, IconRole, SelectedRole, ValueRole, DividerBeforeRole };
    // What the view does after a choice.
    enum class Outcome { nothing, selected, addPlaylist, managePlaylists };
    Q_ENUM(Outcome)
    // A row's glyph, its IconRole.
    enum class Icon { playlist, server, add, manage };
    Q_ENUM(Icon)

    struct Row
    {
        Icon icon = Icon::playlist;
        QString title;
        QString subtitle; // may be empty
        bool selected = false;
        QString value;
        bool dividerBefore = false;
    };

    LiveTvSourcePicker(IptvController *controller, bool serversOfferLiveTv, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<Row> &rows() const { return m_rows; }
    int initialRow() const;

    // Carries out the row whose value is `value`: a playlist or the servers
    // become the chosen source (stored in the background); the add and manage
    // rows leave it to the view to open their screen.
    Q_INVOKABLE zorvan::LiveTvSourcePicker::Outcome choose(const QString &value);

private:
    QPointer<IptvController> m_controller;
    QList<Row> m_rows;
};

// The content of the main screen's Live TV tab: the media servers' live TV
// (with the source pill once IPTV has a say), the IPTV home of the chosen
// playlist, or the empty IPTV home while there is nothing to show. It keeps
// no copy of the choice: every change of the controller or of the servers'
// live TV decides again. LiveTvTabRoot.qml draws it. UI thread only.
class LiveTvTabRoot : public QObject
{
    Q_OBJECT
    // LiveTvTabRoot is the view's name.
    QML_NAMED_ELEMENT(LiveTvTabRootState)
    QML_UNCREATABLE("made by the Live TV tab")
    // What the tab shows, with the empty home's loading line.
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool emptyHomeLoading READ emptyHomeLoading NOTIFY contentChanged)
    Q_PROPERTY(bool showsSourcePill READ showsSourcePill NOTIFY sourcePillChanged)
    // The playlist whose home shows.
    Q_PROPERTY(QString playlistId READ playlistId NOTIFY playlistChanged)
    Q_PROPERTY(QString playlistName READ playlistName NOTIFY playlistChanged)
    Q_PROPERTY(bool desktop READ isDesktop CONSTANT)

public:
    enum class Content { server, emptyHome, iptvHome };
    Q_ENUM(Content)

    // `controller` may be null (no IPTV); `serversOfferLiveTv` reads whether
    // a visible online media server offers live TV.
    LiveTvTabRoot(IptvController *controller, std::function<bool()> serversOfferLiveTv, QObject *parent = nullptr);

    // The servers changed: decides again when their live TV came or went.
    void serversChanged();
    // How the server screen takes the focus.
    void setFocusServerScreen(std::function<void()> focus) { m_focusServer = std::move(focus); }
    // The tab became the active one: the IPTV home takes the focus on the
    // desktop, the empty home always, else the server screen's current tab.
    void focusActiveTabIfReady();

    Content content() const { return m_content; }
    bool showsIptvHome() const { return m_content == Content::iptvHome; }
    bool showsSourcePill() const { return m_showsPill; }
    bool emptyHomeLoading() const { return m_emptyLoading; }
    QString playlistId() const { return m_playlistId; }
    QString playlistName() const { return m_playlistName; }
    bool isDesktop() const;
    IptvController *controller() const { return m_controller.data(); }

    // The picker over the sources as they are now, owned by `owner`.
    Q_INVOKABLE zorvan::LiveTvSourcePicker *openSourcePicker(QObject *owner);
    // Shows the picker in a sheet over the navigator nearest to `context`
    // and carries out the choice: a source is chosen, the add and manage
    // rows push their screen; a dismissed sheet changes nothing.
    Q_INVOKABLE void showSourcePicker(QQuickItem *context);

Q_SIGNALS:
    // Each only when its part of the decision changed.
    void contentChanged();
    void sourcePillChanged();
    void playlistChanged();
    // The IPTV home, or the empty home, takes the keyboard focus.
    void focusHomeRequested();

private:
    void decide();

    QPointer<IptvController> m_controller;
    std::function<bool()> m_serversOfferLiveTv;
    std::function<void()> m_focusServer;
    bool m_serverLiveTv = false;
    Content m_content = Content::server;
    bool m_showsPill = false;
    bool m_emptyLoading = false;
    QString m_playlistId;
    QString m_playlistName;
};

} // namespace zorvan
