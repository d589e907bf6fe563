#pragma once

#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

namespace i18n {
class Translations;
}

class SessionMenuSheetState;
class WatchTogetherProvider;

// The pill's value for assistive technology: "Participants: 3", then "You are
// the host" when hosting and "Syncing..." while syncing, joined with ", ".
QString sessionIndicatorSemanticValue(int participantCount, bool isHost, bool isSyncing,
                                      const i18n::Translations &texts);

// The watch-together pill of the controls' top bar
// (WatchTogetherSessionIndicator.qml): while the provider has a session it
// shows the participant count, the host's badge and the syncing sign, and
// selecting it opens the session menu sheet. `menuOpened` fires as the menu
// opens (the controls stop hiding) and `menuClosed` once it has gone, however
// it was closed, exactly once per opening. UI thread only.
class WatchTogetherSessionIndicatorState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/watch_together/providers/watch_together_provider.h")
    Q_PROPERTY(zorvan::WatchTogetherProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(bool tvMode MEMBER m_tvMode NOTIFY tvModeChanged)
    Q_PROPERTY(bool inSession READ inSession NOTIFY sessionChanged)
    Q_PROPERTY(int participantCount READ participantCount NOTIFY sessionChanged)
    Q_PROPERTY(bool isHost READ isHost NOTIFY sessionChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY sessionChanged)
    // Follows the session and the texts.
    Q_PROPERTY(QString semanticValue READ semanticValue NOTIFY semanticValueChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)

public:
    static constexpr const char *sheetUrl = "qrc:/Zorvan/video_controls/sheets/SessionMenuSheet.qml";

    explicit WatchTogetherSessionIndicatorState(QQuickItem *parent = nullptr);
    ~WatchTogetherSessionIndicatorState() override;

    WatchTogetherProvider *provider() const { return m_provider; }
    void setProvider(WatchTogetherProvider *provider);
    QObject *texts() const;
    void setTexts(QObject *texts);
    void setTranslations(const i18n::Translations *texts);

    bool inSession() const;
    int participantCount() const;
    bool isHost() const;
    bool isSyncing() const;
    QString semanticValue() const;
    bool menuOpen() const { return m_menuOpen; }

    // Opens the session menu; nothing while it is open or without a session.
    Q_INVOKABLE void showSessionMenu();
    // How the menu is shown: the sheet page at `url` on the nearest sheet host,
    // handed to `configure` before its first frame; completes when it has
    // closed. By default the controls' sheet presenter (tests replace it).
    using SheetPresenter = std::function<QCoro::Task<void>(QQuickItem *context, QString url,
                                                           std::function<void(QQuickItem *)> configure)>;
    void setSheetPresenter(SheetPresenter presenter) { m_presenter = std::move(presenter); }

Q_SIGNALS:
    void providerChanged();
    void textsChanged();
    void sessionChanged();
    void semanticValueChanged();
    void tvModeChanged();
    void menuOpenChanged();
    void menuOpened();
    void menuClosed();

private:
    void providerStateChanged();
    QCoro::Task<void> runSessionMenu();

    QPointer<WatchTogetherProvider> m_provider;
    QMetaObject::Connection m_providerConnection;
    QPointer<QObject> m_texts;
    const i18n::Translations *m_translations = nullptr;
    bool m_tvMode = false;
    bool m_menuOpen = false;
    SheetPresenter m_presenter;
    LifeGuard m_life;
};

} // namespace zorvan
