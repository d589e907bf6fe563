/*
 * Runs a deletion and a delayed dialog against each other over one shared record. The coroutine
 * arms a timer and awaits the deletion; if the timer fires first, its callback pushes the dialog
 * and notes in the record where it went. The coroutine's tail reads that record to take the dialog
 * off, then passes on a stored failure.
 */
#include "app/widgets/menus/smart_deletion_handler.h"

#include "app/downloads/services/download_provider_actions.h"
#include "app/navigation/navigator.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/deletion_progress_dialog.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/media_parts/item_actions_log.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <exception>
#include <memory>

namespace zorvan {

namespace {

// What the timer and the deletion share: whichever ends first decides.
struct DeletionDialogRace
{
    bool done = false;
    // Both stay null until a dialog has been pushed and turn null if their object is destroyed, so
    // the cleanup needs no separate flag.
    QPointer<Navigator> navigator;
    QPointer<Route> route;
};

void pushProgressDialog(QQuickItem *context, const i18n::Translations &texts, const QString &globalKey,
                        DownloadProviderActions &downloads, DeletionDialogRace &race)
{
    QQmlEngine *engine = qmlEngine(context);
    Navigator &navigator = dialogNavigatorFor(context);
    if (!engine)
        engine = qmlEngine(&navigator);
    if (!engine)
        throw StateError(QStringLiteral("The deletion dialog's caller is not part of a QML scene"));
    // Held by the unique_ptr until the push has returned, so a throw before then frees it;
    // afterwards the route's item owns it.
    auto state = std::make_unique<DeletionProgressDialogState>(texts, downloads, globalKey);
    QQmlComponent component(engine, widgetsFile(QStringLiteral("dialogs/DeletionProgressDialog.qml")));
    const QVariantMap properties{{QStringLiteral("deletion"), QVariant::fromValue<QObject *>(state.get())}};
    Route *route = pushScopedDialog(context, component, properties, ScopedDialogOptions{.barrierDismissible = false});
    DeletionProgressDialogState *owned = state.release();
    owned->setParent(route->item());
    // Once progress is shown the user cannot close the dialog; the small
    // "Deleting..." form before it may be closed, the deletion going on.
    const QPointer<DeletionProgressDialogState> guarded(owned);
    route->addPopGuard([guarded] { return !guarded || !guarded->hasProgress(); });
    race.navigator = &navigator;
    race.route = route;
}

} // namespace

QCoro::Task<void> SmartDeletionHandler::deleteWithProgress(QQuickItem *context, const i18n::Translations &texts,
                                                           QString globalKey, DownloadProviderActions &downloads)
{
    auto race = std::make_shared<DeletionDialogRace>();
    const QPointer<QQuickItem> guardedContext(context);
    const i18n::Translations *textsPtr = &texts;
    DownloadProviderActions *downloadsPtr = &downloads;
    ClockTimer timer;
    timer.start(kDialogDelayMs, [race, guardedContext, textsPtr, globalKey, downloadsPtr] {
        if (race->done || !guardedContext)
            return;
        try {
            pushProgressDialog(guardedContext.data(), *textsPtr, globalKey, *downloadsPtr, *race);
        } catch (...) {
            // The error ends here: the deletion goes on without a dialog.
            appLogger(lcItemActions())
                    .warning(QStringLiteral("Could not show the deletion progress dialog"),
                             errorText(std::current_exception()));
        }
    });

    // Kept rather than thrown at once, so that success and failure pass through the same cleanup.
    std::exception_ptr failure;
    try {
        co_await downloads.deleteDownload(globalKey);
    } catch (...) {
        failure = std::current_exception();
    }
    // A deletion of 200 ms stops the timer before its 500 ms and finds no route to remove; one of
    // 2 s finds the route pushed at 500 ms.
    race->done = true;
    timer.stop();
    if (race->navigator && race->route)
        race->navigator->removeRoute(race->route.data());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zorvan
