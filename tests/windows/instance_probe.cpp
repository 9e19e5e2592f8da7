// One launch of the program as far as the single-instance exchange goes,
// for the hand-over tests under wine. Modes (first argument):
//   first <record>   owns the mutex and the message window, pumps messages,
//                    and appends every hand-over it gets to <record> as one
//                    line ("cwd|arg|arg…"); a hand-over whose last argument
//                    is "quit" ends it. "<record>.ready" says it listens.
//   stuck <record>   the same, but never pumps a message once ready.
//   mutex <record>   owns the mutex only, until a "<record>.stop" file appears.
//   launch …         a second launch: hands its directory and arguments over
//                    and exits 0, or exits 3 when no window was found.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "velmor/shell/single_instance.hpp"
#include "velmor/shell/windows_text.hpp"

namespace fs = std::filesystem;
using namespace velmor::shell;

namespace {

constexpr const char* kIdentifier = "app.velmor.wine-test";

void touch(const fs::path& path) { std::ofstream(path) << "1"; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring mode = argv[1];
  const InstanceNames names = instance_names(kIdentifier);
  auto platform = make_instance_platform();

  if (mode == L"launch") {
    if (platform->create_mutex(names)) return 4;  // nobody was running
    const Bytes data = encode_hand_over(platform->current_directory(), platform->arguments());
    const auto sent = platform->send_to_running(names, kHandOverTag, data, kHandOverTimeout);
    return sent == InstancePlatform::Sent::Delivered ? kHandedOverExitCode : 3;
  }

  if (argc < 3) return 2;
  const fs::path record = argv[2];
  if (!platform->create_mutex(names)) return 5;
  if (mode == L"mutex") {
    touch(record.wstring() + L".ready");
    while (!fs::exists(record.wstring() + L".stop")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform->release();
    return 0;
  }
  const bool created = platform->create_window(names, [&](std::uint64_t tag, std::span<const std::uint8_t> data) {
    const auto hand_over = decode_hand_over(tag, data);
    if (!hand_over) return kHandOverAnswer;
    std::string line = hand_over->cwd;
    for (const auto& arg : hand_over->args) line += "|" + arg;
    std::ofstream(record, std::ios::app | std::ios::binary) << line << "\n";
    // Sent messages are handled inside GetMessageW, which only returns for a
    // posted one.
    if (!hand_over->args.empty() && hand_over->args.back() == "quit") PostQuitMessage(0);
    return kHandOverAnswer;
  });
  if (!created) return 6;
  touch(record.wstring() + L".ready");
  if (mode == L"stuck") {
    while (!fs::exists(record.wstring() + L".stop")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } else {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  platform->release();
  return 0;
}
