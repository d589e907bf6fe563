#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/store/engine/iptv_refresh_streams.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the refresh toast (RefreshToast.qml) shows of a playlist's load: it
// shows exactly while a load runs (connecting, channels or guide), with
// "Loading “name”" over the load's progress text. Follows `stream` when one
// is set, else the progress given. UI thread only.
class RefreshToastState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    // The texts to say it in; none: the base table.
    Q_PROPERTY(zorvan::i18n::Translations *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(zorvan::IptvRefreshProgressStream *stream READ stream WRITE setStream NOTIFY streamChanged)
    // The progress and its line, also told when the texts change.
    Q_PROPERTY(bool running READ isRunning NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    // Follows the name and the texts.
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY loadingTextChanged)

public:
    using QObject::QObject;

    // Whether a toast shows for this state of a load.
    static bool shows(const std::optional<RefreshProgress> &progress);

    i18n::Translations *texts() const;
    void setTexts(i18n::Translations *texts);
    QString name() const { return m_name; }
    void setName(const QString &name);
    IptvRefreshProgressStream *stream() const { return m_stream.data(); }
    void setStream(IptvRefreshProgressStream *stream);
    void setProgress(std::optional<RefreshProgress> progress);

    bool isRunning() const { return shows(m_progress); }
    QString loadingText() const;
    QString progressText() const;

Q_SIGNALS:
    void textsChanged();
    void nameChanged();
    void streamChanged();
    void progressChanged();
    void loadingTextChanged();

private:
    const i18n::Translations &shownTexts() const;

    QPointer<i18n::Translations> m_texts;
    QString m_name;
    QPointer<IptvRefreshProgressStream> m_stream;
    QMetaObject::Connection m_following;
    std::optional<RefreshProgress> m_progress;
};

} // namespace zorvan
