// The entry point: hands the real Windows to start-up. The program is built for the
// GUI subsystem, so no console window opens; the printed URL still reaches a pipe or
// file that the caller redirected standard output to.
#include <string>
#include <vector>

#include "platform/win32.h"
#include "shell/app.h"
#include "shell/startup.h"
#include "text/utf.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(ts::fromUtf16(reinterpret_cast<const char16_t*>(argv[i])));
  }
  ts::platform& windows = ts::windowsPlatform();
  ts::app state(windows);
  const int code = ts::run(state, args);
  // Returning would run exit(), which can wait on a lock that a detached
  // connection or task thread holds.
  windows.exitProcess(code);
  return code;
}
