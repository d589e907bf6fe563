#pragma once

#include <QLoggingCategory>
#include <QString>

class QObject;
class QQuickItem;

namespace zorvan {

class Route;

// A settings sub-page (SettingsPage.qml or any page of this module): its QML
// file, a qrc folder such as "qrc:/Zorvan/trackers/screens/" and a
// file in it, and the state it gets as its "screen".
struct SettingsPageRequest
{
    QString folder;
    QString file;
    QObject *state = nullptr;
};

// Pushes the QML page `folder` + `file` (a qrc folder such as
// "qrc:/Zorvan/trackers/screens/") on the navigator of `from`, with
// `state` as its "screen". The page owns the state; a state with an
// attachView(QQuickItem *) method gets the page, one with screenLeft() hears
// when the page is popped. Null, with the state deleted, when the page cannot
// be made; that is logged under `category` as "<label>: the page <file>
// could not be made".
Route *pushSettingsPage(QQuickItem *from, const QString &folder, const QString &file, QObject *state,
                        const QLoggingCategory &category, const QString &label);
Route *pushSettingsPage(QQuickItem *from, const SettingsPageRequest &page, const QLoggingCategory &category,
                        const QString &label);

} // namespace zorvan
