#pragma once

#include <QCoroTask>
#include <QString>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

class DownloadProviderActions;

// Deletes a local download and shows the deletion progress dialog only when
// the deletion takes longer than half a second, so quick deletions do not
// flash a dialog.
class SmartDeletionHandler
{
public:
    static constexpr qint64 kDialogDelayMs = 500;

    // Deletes the download of `globalKey` through `downloads` and completes once
    // the deletion has ended. After 500 ms on the app clock, while it still runs
    // and `context` still exists, a dialog that a tap outside leaves alone goes
    // on the navigator nearest to `context`; it is taken off that navigator
    // (without disturbing the routes around it) when the deletion ends. A
    // failing deletion's error reaches the caller after the dialog has gone.
    // `texts` and `downloads` must outlive the call.
    static QCoro::Task<void> deleteWithProgress(QQuickItem *context, const i18n::Translations &texts, QString globalKey,
                                                DownloadProviderActions &downloads);
};

} // namespace zorvan
