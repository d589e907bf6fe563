#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the programme details sheet shows and does: a programme of a channel
// with the actions Watch and Favourite. The favourite mark shown starts from
// the one given and changes only by the sheet's own button. UI thread only.
class ProgrammeDetails : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showProgrammeDetails")
    Q_PROPERTY(QString channelName READ channelName CONSTANT)
    Q_PROPERTY(QString logoUrl READ logoUrl CONSTANT)
    Q_PROPERTY(QString channelLine READ channelLine CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString category READ category CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    // Read again each time the sheet is drawn.
    Q_PROPERTY(QString timing READ timing NOTIFY timingChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY favoriteChanged)
    Q_PROPERTY(QString favoriteLabel READ favoriteLabel NOTIFY favoriteLabelChanged)

public:
    struct Actions
    {
        std::function<void(bool favorite)> onFavorite;
        std::function<void()> onWatch;
    };

    ProgrammeDetails(Channel channel, Programme programme, bool favorite, Actions actions, bool use24Hour,
                     QObject *parent = nullptr);

    // The texts to say it in; none: the base table.
    void setTexts(i18n::Translations *texts);

    const Channel &channel() const { return m_channel; }
    const Programme &programme() const { return m_programme; }
    QString channelName() const { return m_channel.name; }
    QString logoUrl() const { return m_channel.logoUrl.value_or(QString()); }
    // The number, two spaces and the name; the name alone without a number.
    QString channelLine() const;
    QString title() const { return m_programme.title; }
    QString subtitle() const { return m_programme.subtitle.value_or(QString()); }
    QString category() const { return m_programme.category.value_or(QString()); }
    QString description() const { return m_programme.description.value_or(QString()); }
    QString timing() const;
    bool favorite() const { return m_favorite; }
    QString favoriteLabel() const;

    // Closes the sheet, then plays the channel.
    Q_INVOKABLE void watch();
    // Flips the mark shown and passes the new one on; the sheet stays open.
    Q_INVOKABLE void toggleFavorite();
    // The sheet was drawn again (it asks for the timing anew).
    Q_INVOKABLE void redraw() { Q_EMIT timingChanged(); }
    // The sheet has closed, by any way.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void timingChanged();
    void favoriteChanged();
    // With the flag and with the texts.
    void favoriteLabelChanged();
    // Asks the sheet to close.
    void closeRequested();
    // The sheet has closed.
    void finished();

private:
    const i18n::Translations &texts() const;

    QPointer<i18n::Translations> m_texts;
    Channel m_channel;
    Programme m_programme;
    bool m_favorite;
    Actions m_actions;
    bool m_use24Hour;
    bool m_finished = false;
};

} // namespace zorvan
