// The installers of the update packages (a setup program, a Windows Installer
// package) are Windows programs; this system cannot start them.
#include "velmor/shell/updater.hpp"

namespace velmor::shell {
namespace {

class RefusingLauncher final : public InstallerLauncher {
 public:
  bool can_install() const override { return false; }
  std::optional<std::string> launch(const InstallerCommand& command) override {
    return "updates can only be installed on Windows; this system cannot start " + command.program;
  }
};

}  // namespace

std::shared_ptr<InstallerLauncher> make_system_launcher() { return std::make_shared<RefusingLauncher>(); }

}  // namespace velmor::shell
