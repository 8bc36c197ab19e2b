#pragma once

#include "http/router.h"

namespace kestalunid::devserver {

// The built-in demo bot "@kestalunid_bot": answers every message with inline buttons and
// answers button presses with "bot.callback_answer" events.
void ensureDemoBot(Services &services);
void demoBotReplyTo(Services &services, const QString &messageId);
void registerBotRoutes(Router &router);

extern const char *const kDemoBotId;

} // namespace kestalunid::devserver
