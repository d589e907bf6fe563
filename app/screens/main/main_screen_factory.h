#pragma once

#include "app/screens/main/main_screen.h"

namespace zorvan {

class AppContext;
class RootNavigation;

// The main screen's state for the view `view` (MainScreen.qml on the profile
// navigator): its environment over the context and what the window and the
// profile session give (the window's frames and key road, the navigator whose
// current route it checks, the main snack bars of `navigation`, full screen
// as the window's visibility, the exit road), stand-in bodies for the tabs.
// `owner` owns the state and its environment.
MainScreenState *createMainScreenState(AppContext &context, RootNavigation &navigation, QQuickItem *view,
                                       MainScreenOptions options, QObject *owner);

} // namespace zorvan
