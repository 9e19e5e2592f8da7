#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "velmor/shell/windows_text.hpp"
#include "velmor/update_package.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;

fs::path echo_program() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, n)).parent_path() / VELMOR_ARGV_ECHO;
}

// Starts the echo program as the installer would be started and reads back
// the arguments it saw; the wait is for its output file to open, bounded.
// The file appears while the program still holds it (a rename keeps the
// renamed file open until its handle closes), and a reader that does not
// share deletion cannot open it until then: its appearing is not enough.
std::vector<std::string> seen_by_program(const std::vector<std::string>& args) {
  const fs::path out = fs::temp_directory_path() / L"velmor-argv.txt";
  fs::remove(out);
  SetEnvironmentVariableW(L"VELMOR_ARGV_OUT", out.wstring().c_str());
  const auto error = shell::start_detached(shell::from_wide(echo_program().wstring()), args);
  EXPECT_FALSE(error.has_value()) << error.value_or("");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::ifstream in;
  for (in.open(out, std::ios::binary); !in.is_open() && std::chrono::steady_clock::now() < deadline;
       in.open(out, std::ios::binary))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(WindowsInstaller, EveryModesArgumentsArriveUnchanged) {
  const InstallOptions base{InstallMode::Passive, true, {"C:\\Мои файлы\\a b.json", "say \"hi\"", "tail\\"}, {}};
  for (const InstallMode mode : {InstallMode::Passive, InstallMode::Quiet, InstallMode::BasicUi}) {
    InstallOptions options = base;
    options.mode = mode;
    for (const InstallerCommand& command :
         {setup_program_command("C:\\Temp\\x\\setup.exe", options),
          windows_installer_command("C:\\Temp\\x\\setup.msi", options, std::string("C:\\windows"))}) {
      // The echo program stands in for the installer; what it sees is what
      // the installer would have been given.
      EXPECT_EQ(seen_by_program(command.args), command.args) << command.program;
    }
  }
}

TEST(WindowsInstaller, AProgramThatCannotStartSaysWhy) {
  const auto error = shell::start_detached("C:\\no such folder\\setup.exe", {"/P"});
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->ends_with("(os error 3)") || error->ends_with("(os error 2)")) << *error;
}

}  // namespace
}  // namespace velmor
