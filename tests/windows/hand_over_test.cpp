// The second-launch hand-over between real processes: the probe program is
// started as a running instance and as later launches.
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
using Clock = std::chrono::steady_clock;

// The probe is expected in the same folder as the test program, so the current directory does not
// matter.
fs::path probe() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, n)).parent_path() / VELMOR_INSTANCE_PROBE;
}

// Owns the handle. `start` returns it as a temporary that is built in place; it must not be
// copied, or two destructors would close the same handle.
struct Process {
  HANDLE handle = nullptr;
  ~Process() {
    if (handle) {
      // A wait of zero only asks whether the process still runs. One left behind by a failed
      // assertion is ended here, so it cannot act as the running instance for a later test.
      if (WaitForSingleObject(handle, 0) == WAIT_TIMEOUT) TerminateProcess(handle, 99);
      CloseHandle(handle);
    }
  }
  /// The exit code, or -1 when it has not ended within `bound`.
  int wait(std::chrono::milliseconds bound) const {
    if (WaitForSingleObject(handle, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    return static_cast<int>(code);
  }
};

Process start(const std::vector<std::string>& args, const fs::path& cwd) {
  // The probe's own path goes first as the program name, and it is also the second field of each
  // recorded line.
  std::vector<std::string> all{shell::from_wide(probe().wstring())};
  all.insert(all.end(), args.begin(), args.end());
  // Kept in a variable because `CreateProcessW` needs a command line buffer it may write to.
  std::wstring line = shell::to_wide(windows_command_line(all));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const bool ok = CreateProcessW(probe().wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 cwd.wstring().c_str(), &startup, &info);
  EXPECT_TRUE(ok) << shell::windows_error_text(GetLastError());
  if (ok) CloseHandle(info.hThread);
  return Process{ok ? info.hProcess : nullptr};
}

bool wait_for_file(const fs::path& path, std::chrono::seconds bound = std::chrono::seconds(30)) {
  const auto deadline = Clock::now() + bound;
  while (!fs::exists(path)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Read in binary, so a stray carriage return would stay in the line and fail the comparison.
std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps simultaneous runs apart. Leftovers of an earlier process with the same
    // id are removed first.
    folder_ = fs::temp_directory_path() / (L"velmor-hand-over-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / L"Папка с файлами");
    record_ = folder_ / L"record.txt";
  }
  void TearDown() override {
    // With an error code, a file still in use does not make the clean-up throw.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string record() const { return shell::from_wide(record_.wstring()); }
  std::string self() const { return shell::from_wide(probe().wstring()); }

  fs::path folder_;
  fs::path record_;
};

constexpr auto kLaunchBound = std::chrono::seconds(30);

TEST_F(HandOver, EachLaunchArrivesInOrderByteForByte) {
  Process first = start({"first", record()}, folder_);
  // A launch made before this file appears might not find a running instance.
  ASSERT_TRUE(wait_for_file(record_.wstring() + L".ready"));
  const fs::path cwd = folder_ / L"Папка с файлами";
  const std::string dir = shell::from_wide(cwd.wstring());
  // Covers spaces, non-Latin text, a repeated argument, no arguments at all and an empty argument,
  // which must survive as the empty field in `launch||x|y`.
  const std::vector<std::vector<std::string>> launches = {
      {"launch", "C:\\data\\a b.json", "файл.json", "файл.json"},
      {"launch"},
      {"launch", "", "x|y"},
  };
  // Each launch has ended before the next one starts, which fixes the order of the recorded lines.
  for (const auto& args : launches) EXPECT_EQ(start(args, cwd).wait(kLaunchBound), 0);
  EXPECT_EQ(start({"launch", "quit"}, cwd).wait(kLaunchBound), 0);
  // The `quit` launch makes the first instance end, so the record is complete when it is read.
  EXPECT_EQ(first.wait(kLaunchBound), 0);
  // Nothing is escaped: an argument with "|" arrives as two.
  const std::vector<std::string> expected = {
      dir + "|" + self() + "|launch|C:\\data\\a b.json|файл.json|файл.json",
      dir + "|" + self() + "|launch",
      dir + "|" + self() + "|launch||x|y",
      dir + "|" + self() + "|launch|quit",
  };
  EXPECT_EQ(lines_of(record_), expected);
}

TEST_F(HandOver, AMutexWithoutItsWindowLeavesTheLaunchOnItsOwn) {
  Process holder = start({"mutex", record()}, folder_);
  ASSERT_TRUE(wait_for_file(record_.wstring() + L".ready"));
  // Exit code 3 is the launch that finds the mutex but no window to hand over to; 4, below, is the
  // launch that finds neither.
  EXPECT_EQ(start({"launch", "a.json"}, folder_).wait(kLaunchBound), 3);
  // The temporary stream closes at the end of the statement, and the holder ends once the file is
  // there.
  std::ofstream(fs::path(record_.wstring() + L".stop")) << "1";
  EXPECT_EQ(holder.wait(kLaunchBound), 0);
  // With the mutex gone, the next launch is the first.
  EXPECT_EQ(start({"launch"}, folder_).wait(kLaunchBound), 4);
}

TEST_F(HandOver, AStoppedRunningInstanceStillEndsTheLaunchWithZero) {
  Process stuck = start({"stuck", record()}, folder_);
  ASSERT_TRUE(wait_for_file(record_.wstring() + L".ready"));
  const auto begin = Clock::now();
  EXPECT_EQ(start({"launch", "a.json"}, folder_).wait(kLaunchBound), 0);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
  // The launch has to give the unresponsive instance nearly ten seconds before it gives up, and
  // still end with 0. `kLaunchBound` must stay well above that.
  EXPECT_GE(waited.count(), 9500);
  std::ofstream(fs::path(record_.wstring() + L".stop")) << "1";
  EXPECT_EQ(stuck.wait(kLaunchBound), 0);
}

}  // namespace
}  // namespace velmor
