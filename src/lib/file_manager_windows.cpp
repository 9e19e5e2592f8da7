// Revealing a file on Windows: explorer, started from its full path in the
// Windows folder (never looked up along PATH), with "/select," and the path
// in double quotes as its one argument.

#include <windows.h>

#include <string>

#include "velmor/host/commands.hpp"
#include "velmor/host/explorer.hpp"
#include "velmor/shell/windows_text.hpp"

namespace velmor::host {

using shell::to_wide;
using shell::windows_error_text;

std::wstring explorer_path() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
  std::wstring out = n > 0 && n < MAX_PATH ? std::wstring(folder, n) : std::wstring(L"C:\\Windows");
  if (out.back() != L'\\') out += L'\\';
  return out + L"explorer.exe";
}

std::wstring explorer_command_line(const std::wstring& program, const std::string& path) {
  // The argument goes into the command line as it stands: explorer reads
  // "/select," itself and wants the path quoted after it.
  return L"\"" + program + L"\" /select,\"" + to_wide(path) + L"\"";
}

namespace {
class Explorer final : public FileManager {
 public:
  void show_item(const std::string& path, std::function<void(std::optional<std::string>)> done) override {
    const std::wstring program = explorer_path();
    std::wstring command_line = explorer_command_line(program, path);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
      done(windows_error_text(GetLastError()));
      return;
    }
    // Not waited for: the file manager lives on by itself.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    done(std::nullopt);
  }
};
}  // namespace

std::unique_ptr<FileManager> make_desktop_file_manager() { return std::make_unique<Explorer>(); }

std::optional<std::string> existing_file_of(const std::string& page_path) {
  if (page_path.empty() || page_path.find('\0') != std::string::npos) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(to_wide(page_path).c_str(), GetFileExInfoStandard, &data) == 0) return std::nullopt;
  return page_path;
}

}  // namespace velmor::host
