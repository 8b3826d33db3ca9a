// The route table, the session guard and the shell's own routes; see routes.h.
#include "shell/routes.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "fonts/library.h"
#include "system/backup.h"
#include "system/replace.h"
#include "text/json_writer.h"

namespace ts {

namespace {

// The page's own origin, whatever port this run listens on.
constexpr std::string_view kPageOrigin = "http://127.0.0.1:";
// The delays give the connection thread time to send the {"ok":true} reply before the session logs
// off or the process exits.
constexpr std::chrono::milliseconds kSignoutDelay{800};
constexpr std::chrono::milliseconds kQuitDelay{300};

// Status stays at the reply's default 200; the body is {"ok":true} and a line feed.
void replyOk(reply& out) {
  jsonWriter json;
  json.beginObject().key("ok").boolean(true).endObject();
  jsonOut(out, json.text());
}

// The log-off command, from the system folder itself: a search path would also try
// the working folder and the executable's folder, where anyone may have put a
// "shutdown.exe".
std::string shutdownCommand(const std::string& systemFolder) {
  if (systemFolder.empty()) return "";
  // Either separator counts, so "C:\Sys" and "C:\Sys\" both give "C:\Sys\shutdown.exe", without a
  // doubled backslash.
  const bool endsWithSeparator = systemFolder.back() == '\\' || systemFolder.back() == '/';
  return systemFolder + (endsWithSeparator ? "" : "\\") + "shutdown.exe";
}

}  // namespace

bool sameToken(std::string_view given, std::string_view token) {
  // An unset token must not let an empty header through.
  if (token.empty() || given.size() != token.size()) return false;
  // Each differing byte is ORed into one value with no early exit, so the loop always runs
  // token.size() times for a same-length input.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return difference == 0;
}

handler sessionGuard(app& a, handler next) {
  return [&a, next = std::move(next)](const request& in, reply& out) {
    // Both checks answer with the same 403 "forbidden", so a refused caller cannot tell which
    // check failed.
    if (!sameToken(in.header("X-TypeSwap"), a.sessionToken)) {
      textError(out, 403, "forbidden");
      return;
    }
    const std::string origin = in.header("Origin");
    if (!origin.empty() && !origin.starts_with(kPageOrigin)) {
      textError(out, 403, "forbidden");
      return;
    }
    next(in, out);
  };
}

void handlePage(app& a, const request& in, reply& out) {
  // Unknown paths reach this handler through findRoute's catch-all. They get the same 403 as a
  // wrong token, which is read from the "t" query parameter rather than from a header.
  if (in.path != "/" || !sameToken(in.queryValue("t"), a.sessionToken)) {
    textError(out, 403, "Open TypeSwap from its window.");
    return;
  }
  out.setHeader("Content-Type", "text/html; charset=utf-8");
  out.body.assign(reinterpret_cast<const char*>(kPageHtml), kPageHtmlSize);
}

void handleStatus(app& a, const request&, reply& out) {
  // Each poll moves lastSeen, the value the idle watchdog measures against. With no loadable
  // backup the reply is applied "", backup false, scope "".
  a.touch();
  const std::optional<backup> record = loadBackup(a.paths);
  jsonWriter json;
  json.beginObject()
      .key("applied")
      .string(record ? record->Applied : "")
      .key("backup")
      .boolean(record.has_value())
      .key("scope")
      .string(record ? record->Scope : "")
      .endObject();
  jsonOut(out, json.text());
}

void handleSignout(app& a, const request&, reply& out) {
  replyOk(out);
  platform& plat = a.plat;
  // The detached thread holds plat by reference, so the platform must outlive it.
  std::thread([&plat] {
    plat.sleepFor(kSignoutDelay);
    const std::string command = shutdownCommand(plat.systemFolder());
    // When no system folder is known, the command is empty and nothing runs.
    if (!command.empty()) plat.runProgram(command, {"/l"});
  }).detach();
}

void handleQuit(app& a, const request&, reply& out) {
  replyOk(out);
  platform& plat = a.plat;
  std::thread([&plat] {
    plat.sleepFor(kQuitDelay);
    plat.exitProcess(0);
  }).detach();
}

routeTable buildRoutes(app& a) {
  struct row {
    const char* path;
    bool guarded;
    void (*run)(app&, const request&, reply&);
  };
  // Lookup is by exact path. "/" also serves as the fallback, because findRoute remembers it while
  // scanning.
  static constexpr row kRoutes[] = {
      {"/", false, handlePage},
      {"/api/status", true, handleStatus},
      {"/api/fonts", true, handleFonts},
      {"/api/font", true, handleFont},
      {"/api/add", true, handleAdd},
      {"/api/apply", true, handleApply},
      {"/api/restore", true, handleRestore},
      {"/api/signout", true, handleSignout},
      {"/api/quit", true, handleQuit},
  };
  routeTable table;
  for (const row& r : kRoutes) {
    // Each handler captures the app by reference, so the app must outlive the table, and captures
    // the function pointer by value.
    handler run = [&a, feature = r.run](const request& in, reply& out) { feature(a, in, out); };
    // Every row except "/" is wrapped in the token and Origin check; "/" checks its own token in
    // handlePage.
    table.push_back({r.path, r.guarded ? sessionGuard(a, std::move(run)) : std::move(run)});
  }
  return table;
}

}  // namespace ts
