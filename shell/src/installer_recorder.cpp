// Test builds only: the installer is written down, not started, so a test can
// see what would have run.
#include <fstream>

#include <nlohmann/json.hpp>

#include "velmor/shell/updater.hpp"

namespace velmor::shell {
namespace {

class RecordingLauncher final : public InstallerLauncher {
 public:
  explicit RecordingLauncher(std::filesystem::path file) : file_(std::move(file)) {}
  bool can_install() const override { return true; }
  std::optional<std::string> launch(const InstallerCommand& command) override {
    nlohmann::json line = nlohmann::json::array({command.program});
    for (const auto& a : command.args) line.push_back(a);
    std::ofstream out(file_, std::ios::app);
    out << line.dump() << "\n";
    out.close();
    if (!out) return "cannot write the installer record " + file_.string();
    return std::nullopt;
  }

 private:
  std::filesystem::path file_;
};

}  // namespace

std::shared_ptr<InstallerLauncher> make_recording_launcher(std::filesystem::path file) {
  return std::make_shared<RecordingLauncher>(std::move(file));
}

}  // namespace velmor::shell
