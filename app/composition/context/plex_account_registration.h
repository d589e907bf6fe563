#pragma once

#include "app/services/plex/plex_account_setup.h"

namespace zorvan {

class AppContext;

// Registers an account token over the context's services and account clients.
QCoro::Task<PlexAccountRegistration> registerPlexAccountFromToken(AppContext &context, QString token);

} // namespace zorvan
