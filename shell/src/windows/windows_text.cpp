/*
 * Carries text between UTF-8 and the UTF-16 of Windows calls, words system errors and starts
 * programs. A start uses both directions: program and arguments are widened on the way in, and a
 * failure comes back as UTF-8 text.
 */
#include "velmor/shell/windows_text.hpp"

#include "velmor/base/text.hpp"
#include "velmor/update_package.hpp"

namespace velmor::shell {

std::wstring to_wide(std::string_view utf8) {
  const std::u16string s = utf8_to_utf16(utf8);
  // wchar_t is 16 bits on Windows, so each code unit is copied one for one.
  return std::wstring(s.begin(), s.end());
}

std::string from_wide(std::wstring_view wide) {
  const std::u16string s(wide.begin(), wide.end());
  return utf16_to_utf8(s);
}

std::string windows_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : L"Unknown error";
  // The system allocated this buffer, so it goes back through LocalFree once its text is copied.
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return from_wide(text) + " (os error " + std::to_string(code) + ")";
}

std::optional<std::string> start_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring command_line = to_wide(velmor::windows_command_line(all));
  const std::wstring path = to_wide(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return windows_error_text(GetLastError());
  // Closing both handles does not end the program; it only gives up this process's hold on it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::nullopt;
}

}  // namespace velmor::shell
