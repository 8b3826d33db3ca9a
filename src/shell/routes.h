// The route table, the session guard in front of every API route, and the four
// routes of the shell itself: the page, status, sign-out and quit.
//
// The page is the only client. It gets the token from the URL that start-up opens
// and sends it back in the "X-TypeSwap" header; a web site open in the same browser
// can neither read that token nor send the header without a cross-origin preflight,
// which the guard refuses.
#pragma once

#include <string_view>

#include "shell/app.h"
#include "shell/http.h"
#include "shell/server.h"

namespace ts {

// The page, embedded at build time (generated from src/web/ui.html).
extern const unsigned char kPageHtml[];
extern const std::size_t kPageHtmlSize;

// "/" first, then the eight guarded API routes, in their fixed order.
routeTable buildRoutes(app& a);

// Runs next only for a request with the session token in "X-TypeSwap" and an Origin
// that is missing, empty or the page's own; otherwise answers 403 "forbidden".
handler sessionGuard(app& a, handler next);

// Same length and same bytes, in a time that does not depend on where they differ.
bool sameToken(std::string_view given, std::string_view token);

void handlePage(app& a, const request& in, reply& out);     // "/" and every other path
void handleStatus(app& a, const request& in, reply& out);   // /api/status
void handleSignout(app& a, const request& in, reply& out);  // /api/signout
void handleQuit(app& a, const request& in, reply& out);     // /api/quit

}  // namespace ts
