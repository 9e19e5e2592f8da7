// What a verified update package is and how its installer is started: the
// kind read from its first bytes, the installer written out (a ZIP archive
// unpacked first), and the installer's argument vector for each install mode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/base/outcome.hpp"

namespace velmor {

enum class PackageKind {
  Zip,               ///< "PK" and 3 4, 5 6 or 7 8
  SetupProgram,      ///< "MZ"
  WindowsInstaller,  ///< D0 CF 11 E0 A1 B1 1A E1
};
/// Fails with "invalid updater binary format" for anything else.
Outcome<PackageKind> detect_package_kind(std::span<const std::uint8_t> package);

enum class InstallMode { Passive, Quiet, BasicUi };
/// "passive", "quiet" or "basicUi".
std::optional<InstallMode> parse_install_mode(std::string_view text);

/// The installer written out into a folder of its own.
struct StagedInstaller {
  std::filesystem::path folder;     ///< remove it when the installer is not started
  std::filesystem::path installer;  ///< ".exe" or ".msi"
  bool windows_installer = false;   ///< ".msi": started through msiexec
};

/// True when an archive entry stays inside the folder it is unpacked into:
/// not absolute (no leading "/" or "\", no drive) and no ".." part.
bool is_safe_archive_entry(std::string_view name);

/// Writes the package into a new folder under `temp_root`: a setup program as
/// ".exe", a Windows Installer package as ".msi"; a ZIP archive is unpacked
/// (refused whole when an entry would leave the folder) and its first ".exe"
/// or ".msi" file is taken.
Outcome<StagedInstaller> stage_installer(std::span<const std::uint8_t> package,
                                         const std::filesystem::path& temp_root);

/// A program and its arguments, never a shell string.
struct InstallerCommand {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const InstallerCommand&) const = default;
};

/// How the installer is asked to run.
struct InstallOptions {
  InstallMode mode = InstallMode::Passive;
  /// Start the program again after installing, with `program_args`.
  bool restart = false;
  std::vector<std::string> program_args;  ///< the running program's, after its path
  std::vector<std::string> installer_args;  ///< from the configuration; come last
};

/// The setup program: its path, "/P" (passive) or "/S" (quiet) or neither
/// (basic interface), "/UPDATE"; with a restart "/R", "/ARGS" and the
/// program's arguments (not in the basic-interface mode).
InstallerCommand setup_program_command(const std::string& installer, const InstallOptions& options);

/// msiexec from SYSTEMROOT\System32 ("msiexec.exe" alone without it): "/i",
/// the package, "/passive", "/quiet" or "/qb+", "/promptrestart"; with a
/// restart AUTOLAUNCHAPP=True and LAUNCHAPPARGS="…".
InstallerCommand windows_installer_command(const std::string& package, const InstallOptions& options,
                                           const std::optional<std::string>& system_root);

/// One argument quoted by the rules that Windows programs use to split their
/// command line, so that it comes back unchanged.
std::string quote_windows_argument(std::string_view arg);
/// The arguments quoted and joined by blanks.
std::string windows_command_line(const std::vector<std::string>& args);

}  // namespace velmor
