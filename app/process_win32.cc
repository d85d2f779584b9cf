// Starting the command interpreter on Windows.
#include <windows.h>

#include <string>

#include "app/command_line.h"
#include "text/utf16.h"

namespace {

/// While the interpreter runs, a break typed at the console is its own:
/// this program ignores it.  A handler, not the ignore flag, so the
/// interpreter does not inherit the ignoring.
BOOL WINAPI ignore_break(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

/// The text in UTF-16, read as Shift-JIS, else (a name from the
/// environment) as the system's ANSI code page.
std::wstring wide(const std::string& text) {
  std::wstring out;
  if (utf16_name_from_sjis(text, out)) return out;
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::wstring interpreter_command_line(const std::wstring& interpreter, const std::wstring* command) {
  // The interpreter's name is quoted, as a name with blanks needs; the
  // command goes behind /C as it was typed, for the interpreter to parse.
  std::wstring line = L"\"" + interpreter + L"\"";
  if (command) line += L" /C " + *command;
  return line;
}

}  // namespace

std::string default_interpreter() { return "cmd.exe"; }

bool run_interpreter(const std::string& interpreter, const std::string* command) {
  std::wstring name = wide(interpreter);
  std::wstring typed = command ? wide(*command) : std::wstring();
  std::wstring line = interpreter_command_line(name, command ? &typed : nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The interpreter reads and writes where this program does: the console,
  // or the pipes and files it was given.
  startup.dwFlags = STARTF_USESTDHANDLES;
  HANDLE* standard[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    *standard[i] = GetStdHandle(which[i]);
    SetHandleInformation(*standard[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION process{};
  SetConsoleCtrlHandler(ignore_break, TRUE);
  // No application name: the interpreter is looked for as a command is,
  // in the program's folder, the current one, the system's and PATH.
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process);
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  SetConsoleCtrlHandler(ignore_break, FALSE);
  return started != 0;
}
