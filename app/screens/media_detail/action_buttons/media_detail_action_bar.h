#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/keyed_list_model.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <limits>
#include <optional>

namespace zorvan {

class MediaDetailScreenState;

// One action of the detail page's action bar.
struct DetailAction
{
    QString id;
    int icon = 0;
    QString tooltip;
    // A gap before it other than the row's (the version half of the split button: 2).
    std::optional<double> gapBefore;
    bool enabled = true;
};

// The action bar of the detail page: which actions exist, what the play
// button reads, how the desktop row drops actions when it is narrow, and
// what each press does. Part of a MediaDetailScreenState. UI thread only.
class MediaDetailActionBar : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a part of the detail screen's state")
    Q_PROPERTY(QString playLabel READ playButtonText NOTIFY playLabelChanged)
    Q_PROPERTY(int playIcon READ playButtonIcon NOTIFY playIconChanged)
    // The buttons the row shows: a row per action, its id the `key`, with the
    // roles `glyph` (the icon), `look` (a ButtonLook), `tooltip`, `gapBefore`
    // and `enabled`.
    Q_PROPERTY(QObject *actions READ actionModel CONSTANT)
    Q_PROPERTY(double width READ actionBarWidth WRITE setActionBarWidth NOTIFY widthChanged)

public:
    // How a button of the row is drawn: the play button (filled, with its
    // label, the first focus), the download button (its download state's look)
    // or a plain icon button.
    enum class ButtonLook { plain, play, download };
    Q_ENUM(ButtonLook)

    explicit MediaDetailActionBar(MediaDetailScreenState &screen);

    QString playButtonLabel(const MediaItem &item) const;
    int playButtonIconFor(const MediaItem &item) const;
    QString playButtonText() const;
    int playButtonIcon() const;
    double playButtonWidthEstimate(const MediaItem &item) const;
    // Every action that exists for the item, in bar order (TV and desktop).
    QList<DetailAction> fullActions(const MediaItem &item) const;
    // The actions the desktop row shows in `width` (infinite: all).
    QList<DetailAction> actionsForWidth(const MediaItem &item, double width) const;
    double estimatedRowWidth(const QList<DetailAction> &actions, double playEstimate) const;
    // Mobile: the play row (play, version, restart) and the action row below.
    QList<DetailAction> mobilePlayRow(const MediaItem &item) const;
    QList<DetailAction> mobileActionRow(const MediaItem &item) const;
    // Mobile: the played share of the progress item, when the play button resumes.
    std::optional<double> playProgressFraction(const MediaItem &item) const;
    double actionBarWidth() const { return m_actionBarWidth; }
    void setActionBarWidth(double width);
    // The actions of the form factor and width, as rows.
    QVariantList actionRows() const;
    KeyedListModel *actionModel() const { return m_actionModel; }
    // The row takes the actions as they are now, and the bar notifies.
    void refresh();

    // `buttonCentre`: the pressed button's centre in global coordinates, where
    // the more-actions menu opens (none: at the page's centre).
    Q_INVOKABLE void pressAction(const QString &id, const QVariant &buttonCentre = {});
    QCoro::Task<void> onPlayPressed();
    QCoro::Task<void> playFirstEpisode();
    QCoro::Task<void> onPlayVersionPressed();
    QCoro::Task<void> onRestartPressed();
    QCoro::Task<void> handleShufflePlayWithQueue(MediaItem item);
    QCoro::Task<void> handleWatchedTogglePressed(MediaItem item);

Q_SIGNALS:
    // Each rebuild of the actions; the play button's label and icon follow
    // when they differ, the width when it is set to another.
    void changed();
    void playLabelChanged();
    void playIconChanged();
    void widthChanged();

private:
    // A reload of the item after playback or a watch change.
    std::function<void()> reloadAfterPlayback() const;

    // Ends the coroutines of this part quietly once it is gone.
    QVariantList playLabelSection() const { return {playButtonText()}; }
    QVariantList playIconSection() const { return {playButtonIcon()}; }
    NotifySections<MediaDetailActionBar> m_sections{
            *this,
            {{&MediaDetailActionBar::playLabelSection, &MediaDetailActionBar::playLabelChanged},
             {&MediaDetailActionBar::playIconSection, &MediaDetailActionBar::playIconChanged}}};
    LifeGuard m_life;
    MediaDetailScreenState &m_screen;
    double m_actionBarWidth = std::numeric_limits<double>::infinity();
    KeyedListModel *m_actionModel = nullptr;
};

} // namespace zorvan
