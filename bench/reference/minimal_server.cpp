// The yardstick for TypeSwap's start-up and throughput under Wine: the least a
// program must do to be reachable the way TypeSwap is. It opens a TCP listener on
// 127.0.0.1 with a port chosen by the system, writes its URL to standard output in
// the same form and the same way (WriteFile, one line feed), and answers every
// request on a connection of its own thread with one fixed reply, keeping the
// connection alive. No HTTP library, no token check, no routing, no file access
// after start.
//
//   minimal_server.exe            replies with the status body of a fresh install
//   minimal_server.exe FILE       replies with FILE's bytes, read once at start
//   minimal_server.exe --shell    first makes the calls TypeSwap's start-up must
//                                 make (IsUserAnAdmin, then ShellExecuteW "open" of
//                                 the URL on a COM apartment thread), which bring in
//                                 user32 and shell32
//
// Built by the same cross compiler with the same flags as TypeSwap.exe (static,
// stripped, GUI subsystem), so the two differ only in what the programs do.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::string replyBytes;  // written once before the first connection, then only read

std::string makeReply(const std::string& body, const char* type) {
  char head[256];
  std::snprintf(head, sizeof head,
                "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %zu\r\n\r\n", type,
                body.size());
  return head + body;
}

bool sendAll(SOCKET s, const char* data, std::size_t size) {
  while (size > 0) {
    const int chunk = size > (1 << 30) ? (1 << 30) : static_cast<int>(size);
    const int sent = send(s, data, chunk, 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads header blocks and answers each; request bodies are not expected (GET only).
DWORD WINAPI serveConnection(void* arg) {
  const SOCKET s = reinterpret_cast<SOCKET>(arg);
  std::string pending;
  char buffer[16384];
  for (;;) {
    const int got = recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t end;
    bool ok = true;
    while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
      pending.erase(0, end + 4);
      if (!sendAll(s, replyBytes.data(), replyBytes.size())) {
        ok = false;
        break;
      }
    }
    if (!ok) break;
  }
  closesocket(s);
  return 0;
}

std::string readFile(const wchar_t* path) {
  std::string bytes;
  FILE* f = _wfopen(path, L"rb");
  if (f == nullptr) return bytes;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  std::fclose(f);
  return bytes;
}

// Looked up by name from the system folder, as TypeSwap does, so that the plain
// reference never loads these DLLs.
template <class F>
F* lookup(const wchar_t* library, const char* name) {
  const HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module ? reinterpret_cast<F*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                : nullptr;
}

void shellCalls(const char* url, int size) {
  using isUserAnAdminFn = BOOL WINAPI();
  using coInitializeExFn = HRESULT WINAPI(void*, DWORD);
  using shellExecuteFn = HINSTANCE WINAPI(HWND, const wchar_t*, const wchar_t*, const wchar_t*,
                                          const wchar_t*, INT);
  if (auto* isAdmin = lookup<isUserAnAdminFn>(L"shell32.dll", "IsUserAnAdmin")) isAdmin();
  if (auto* init = lookup<coInitializeExFn>(L"ole32.dll", "CoInitializeEx")) init(nullptr, 0x2 | 0x4);
  wchar_t wideUrl[96];
  for (int i = 0; i < size; ++i) wideUrl[i] = i < size - 1 ? url[i] : L'\0';
  if (auto* open = lookup<shellExecuteFn>(L"shell32.dll", "ShellExecuteW")) {
    open(nullptr, L"open", wideUrl, nullptr, nullptr, SW_SHOWNORMAL);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool shell = argc > 1 && std::wcscmp(argv[1], L"--shell") == 0;
  replyBytes = argc > 1 && !shell ? makeReply(readFile(argv[1]), "font/ttf")
                        : makeReply("{\"applied\":\"\",\"backup\":false,\"scope\":\"\"}\n",
                                    "application/json");
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof address;
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, SOMAXCONN) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  char url[96];
  const int size = std::snprintf(url, sizeof url,
                                 "http://127.0.0.1:%u/?t=00000000000000000000000000000000\n",
                                 static_cast<unsigned>(ntohs(address.sin_port)));
  if (shell) shellCalls(url, size);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), url, static_cast<DWORD>(size), &written, nullptr);
  for (;;) {
    const SOCKET client = accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) break;
    const HANDLE thread =
        CreateThread(nullptr, 0, serveConnection, reinterpret_cast<void*>(client), 0, nullptr);
    if (thread == nullptr) {
      closesocket(client);
    } else {
      CloseHandle(thread);
    }
  }
  ExitProcess(0);
}
