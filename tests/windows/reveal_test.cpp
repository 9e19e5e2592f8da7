/*
 * Checks how a file gets shown in Explorer, from the single pieces up to the whole command. The
 * first tests look at the command line, the program's path and the error text on their own. The
 * last one sends "reveal_in_folder" invocations through app_invoke_handler with a real desktop
 * file manager and reads each answer from a recording responder. Its successful case starts a real
 * Explorer, so the cleanup has to follow the loop.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>

#include "velmor/host/commands.hpp"
#include "velmor/host/explorer.hpp"
#include "velmor/shell/windows_text.hpp"
#include "velmor/base/text.hpp"
#include "../host/recording_sink.hpp"

namespace velmor::host {
namespace {

TEST(WindowsReveal, TheArgumentGoesInAsItStands) {
  const std::wstring explorer = L"C:\\windows\\explorer.exe";
  struct Case {
    std::string path;
    std::wstring line;
  } cases[] = {
      {"C:\\My Documents\\a b.json", L"\"C:\\windows\\explorer.exe\" /select,\"C:\\My Documents\\a b.json\""},
      // A trailing backslash is not doubled: explorer reads its line itself.
      {"C:\\data\\", L"\"C:\\windows\\explorer.exe\" /select,\"C:\\data\\\""},
      {"C:\\Данные\\файл.json", L"\"C:\\windows\\explorer.exe\" /select,\"C:\\Данные\\файл.json\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(explorer_command_line(explorer, c.path), c.line) << c.path;
  }
}

TEST(WindowsReveal, ExplorerComesFromTheWindowsFolder) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::wstring expected(folder, n);
  // GetWindowsDirectoryW leaves off the trailing backslash unless the folder is a drive's root, so
  // one is added only when needed.
  if (expected.back() != L'\\') expected += L'\\';
  EXPECT_EQ(explorer_path(), expected + L"explorer.exe");
}

TEST(WindowsReveal, ErrorTextCarriesTheCode) {
  const std::string text = shell::windows_error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  // Longer than the suffix alone, so some message must stand before the code.
  EXPECT_GT(text.size(), std::string(" (os error 2)").size());
  EXPECT_NE(text.find_first_not_of(' '), 0u + text.size());
}

// Explorer never ends by itself, and it would hold the test's output open:
// the test ends the ones it started.
void end_explorers() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, L"explorer.exe") != 0) continue;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(process, 0);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

TEST(WindowsReveal, ThroughTheDispatcher) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / L"velmor reveal.json";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // revealed.
  std::ofstream(file) << "{}";
  OpenFiles files({});
  auto explorer = make_desktop_file_manager();
  // The explicit lengths keep the NUL inside the strings: 6 bytes for the path, and with the 11 of
  // "not found: " 17 for the error.
  struct Case {
    shell::Json args;
    bool ok;
    std::string error;
  } cases[] = {
      {shell::Json{{"path", shell::from_wide(file.wstring())}}, true, ""},
      {shell::Json{{"path", "C:\\no such folder\\x.json"}}, false, "not found: C:\\no such folder\\x.json"},
      {shell::Json{{"path", ""}}, false, "not found: "},
      {shell::Json{{"path", std::string("C:\\a\0b", 6)}}, false, std::string("not found: C:\\a\0b", 17)},
  };
  for (const auto& c : cases) {
    auto out = std::make_shared<test::Outcome>();
    shell::Invocation inv{"reveal_in_folder", c.args, {}, "main",
                          test::recording_responder("reveal_in_folder", out)};
    // True is expected for failing paths too: the failure is told in the answer, not in the return
    // value.
    ASSERT_TRUE(app_invoke_handler(inv, files, *explorer));
    ASSERT_EQ(out->answers, 1);
    if (c.ok) {
      EXPECT_EQ(out->status(), 200) << out->text();
      EXPECT_TRUE(out->json().is_null());
    } else {
      EXPECT_EQ(out->text(), c.error);
    }
  }
  end_explorers();
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace velmor::host
