#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace zorvan {

namespace i18n {
class Translations;
}

class AddPlexAccountScreenState;

// The choices of the add-connection chooser, in order: Plex, Jellyfin, Emby
// and, for a target profile, borrowing from another profile. Each entry is a
// map with "key" ("plex", "jellyfin", "emby", "borrow"), "backend", "title"
// and "subtitle".
QVariantList addConnectionOptions(const i18n::Translations &texts, bool hasProfile, const QString &profileName);

// The connection screens' way to the application: QML reaches it as the
// singleton ConnectionScreens and asks it for the states of the screens it
// opens. The application root provides it on the engine with its maker.
class ConnectionScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using AddPlexAccountMaker = std::function<AddPlexAccountScreenState *(const QString &profileId, QObject *owner)>;

    explicit ConnectionScreens(QObject *parent);
    void setAddPlexAccountMaker(AddPlexAccountMaker maker) { m_addPlexAccount = std::move(maker); }
    void setTexts(std::function<const i18n::Translations *()> texts) { m_texts = std::move(texts); }

    // The chooser's options (addConnectionOptions) in the current language.
    Q_INVOKABLE QVariantList options(bool hasProfile, const QString &profileName) const;
    // The Plex account screen's state for the profile (empty: none), owned by `owner`.
    Q_INVOKABLE zorvan::AddPlexAccountScreenState *createAddPlexAccountScreenState(const QString &profileId,
                                                                                   QObject *owner);

    static ConnectionScreens *create(QQmlEngine *engine, QJSEngine *);

private:
    AddPlexAccountMaker m_addPlexAccount;
    std::function<const i18n::Translations *()> m_texts;
};

} // namespace zorvan
