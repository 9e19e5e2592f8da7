/*
 * Follows an update from its raw bytes to the command line that starts its installer. Leading
 * bytes pick the package kind, staging writes or unpacks the installer into a new folder below the
 * one given, and the install options become an argument vector for a setup program or for msiexec.
 * The archives are built on disk with libzip and read back as bytes, so staging gets them in the
 * same form as any other package. Error texts are compared word for word, except where the archive
 * reader words them.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include "support.hpp"
#include "velmor/update_package.hpp"

namespace {

namespace fs = std::filesystem;
using velmor::InstallerCommand;
using velmor::InstallMode;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

/// A ZIP archive with these entries, in this order, as libzip writes it.
std::vector<std::uint8_t> make_zip(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
  // The name is the same on every call, so a later archive replaces the earlier one in that
  // folder; ZIP_TRUNCATE keeps old entries from leaking into it.
  const auto file = dir / "archive.zip";
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // EXPECT rather than ASSERT: GoogleTest's ASSERT macros return without a value and do not
  // compile in a function that returns one.
  EXPECT_NE(z, nullptr);
  for (const auto& [name, body] : entries) {
    // A trailing slash marks a folder entry, whose body is ignored. The slash is cut because
    // libzip appends its own.
    if (name.ends_with('/')) {
      EXPECT_GE(zip_dir_add(z, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8), 0);
      continue;
    }
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // `entries` must stay alive and unchanged until then.
    zip_source_t* src = zip_source_buffer(z, body.data(), body.size(), 0);
    EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  // The archive reaches the disk here; reading the file any earlier would miss the entries.
  EXPECT_EQ(zip_close(z), 0);
  return bytes_of(velmor_test::read_file(file));
}

TEST(UpdatePackage, KindFromTheFirstBytes) {
  // A signature has to be complete: seven of the eight installer bytes, or a lone "M", give no
  // kind. "PK" alone does not decide either, as the refused fourth pair shows. "\x7f" and "ELF"
  // are separate literals because E is a hex digit and would be read into the escape.
  const std::pair<std::string, std::optional<velmor::PackageKind>> cases[] = {
      {"MZ\x90", velmor::PackageKind::SetupProgram},
      {std::string("PK\x03\x04", 4), velmor::PackageKind::Zip},
      {std::string("PK\x05\x06", 4), velmor::PackageKind::Zip},
      {std::string("PK\x07\x08", 4), velmor::PackageKind::Zip},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", velmor::PackageKind::WindowsInstaller},
      {std::string("PK\x01\x02", 4), std::nullopt},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A", std::nullopt},
      {"M", std::nullopt},
      {"\x7f" "ELF", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [head, kind] : cases) {
    const auto r = velmor::detect_package_kind(bytes_of(head));
    EXPECT_EQ(r.value, kind) << head;
    if (!kind) {
      EXPECT_EQ(r.error, "invalid updater binary format");
    }
  }
}

TEST(UpdatePackage, ArchiveEntriesStayInTheirFolder) {
  // Two dots matter only as a whole path component, so "a..b/c" and "..x" pass.
  for (const char* safe : {"setup.exe", "bin/setup.exe", "a/./b", "a..b/c", "..x", "dir/"})
    EXPECT_TRUE(velmor::is_safe_archive_entry(safe)) << safe;
  // Backslashes separate components and a drive letter is refused on every platform, with or
  // without a slash after it. "a/.." is refused although it resolves to the folder itself: a ".."
  // component is enough.
  for (const char* unsafe : {"", "/etc/passwd", "\\evil.exe", "C:evil.exe", "c:\\evil.exe", "..", "../evil.exe",
                             "a/../../evil.exe", "a\\..\\evil.exe", "a/.."})
    EXPECT_FALSE(velmor::is_safe_archive_entry(unsafe)) << unsafe;
}

TEST(UpdatePackage, StagingWritesTheInstaller) {
  velmor_test::TempDir dir;
  const auto setup = bytes_of("MZ setup program");
  const auto staged = velmor::stage_installer(setup, dir.path());
  // ASSERT, because the lines below dereference `value`, which a failed staging does not fill.
  ASSERT_TRUE(staged.ok()) << staged.error;
  EXPECT_EQ(staged.value->installer.parent_path(), staged.value->folder);
  EXPECT_EQ(staged.value->folder.parent_path(), dir.path());
  EXPECT_EQ(staged.value->installer.extension(), ".exe");
  EXPECT_FALSE(staged.value->windows_installer);
  EXPECT_EQ(velmor_test::read_file(staged.value->installer), "MZ setup program");

  const auto msi = velmor::stage_installer(bytes_of("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package"), dir.path());
  ASSERT_TRUE(msi.ok()) << msi.error;
  EXPECT_EQ(msi.value->installer.extension(), ".msi");
  EXPECT_TRUE(msi.value->windows_installer);
  // Both calls share a parent folder, yet each gets its own subfolder, so one staging cannot
  // overwrite another's installer.
  EXPECT_NE(msi.value->folder, staged.value->folder);

  // From an archive: the first ".exe" or ".msi" in the archive's order.
  const auto zip = make_zip(dir.path(), {{"readme.txt", "read me"}, {"bin/", ""}, {"bin/app.msi", "MSI"},
                                         {"setup.exe", "MZ"}});
  // "bin/app.msi" wins over "setup.exe" because it comes earlier. Its body "MSI" has no installer
  // signature, so inside an archive the kind follows from the extension.
  const auto unpacked = velmor::stage_installer(zip, dir.path());
  ASSERT_TRUE(unpacked.ok()) << unpacked.error;
  EXPECT_EQ(unpacked.value->installer, unpacked.value->folder / "bin" / "app.msi");
  EXPECT_TRUE(unpacked.value->windows_installer);
  EXPECT_EQ(velmor_test::read_file(unpacked.value->folder / "readme.txt"), "read me");

  EXPECT_EQ(velmor::stage_installer(bytes_of("ELF"), dir.path()).error, "invalid updater binary format");
}

TEST(UpdatePackage, RefusedArchivesLeaveNothingBehind) {
  // Archives are built in `dir` and staged into `out`, so whatever is found in `out` was left by
  // staging.
  velmor_test::TempDir dir, out;
  // In the second case a usable installer precedes the bad entry; one bad entry still refuses the
  // whole archive.
  const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
      {{{"readme.txt", "x"}}, "binary for the current target not found in the archive"},
      {{{"setup.exe", "MZ"}, {"../evil.exe", "MZ"}},
       "the update archive holds an entry outside its folder: ../evil.exe"},
      {{{"/tmp/evil.exe", "MZ"}}, "the update archive holds an entry outside its folder: /tmp/evil.exe"},
  };
  for (const auto& [entries, error] : cases) {
    EXPECT_EQ(velmor::stage_installer(make_zip(dir.path(), entries), out.path()).error, error);
    EXPECT_TRUE(fs::is_empty(out.path())) << error;
  }
  // Only the local headers: the archive reader's own message.
  auto truncated = make_zip(dir.path(), {{"setup.exe", "MZ"}});
  // The first 30 bytes still begin with a ZIP signature, so the kind check passes and the failure
  // comes from opening the archive.
  truncated.resize(30);
  EXPECT_FALSE(velmor::stage_installer(truncated, out.path()).error.empty());
  EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST(UpdatePackage, InstallerArgumentVectors) {
  const velmor::InstallOptions passive;
  const velmor::InstallOptions restart{InstallMode::Passive, true, {"a b.json", "x"}, {}};
  // BasicUi gives a setup program no mode flag and also drops the restart flag and the arguments.
  // Extra installer arguments go last. For msiexec the arguments travel in one property: a b.json
  // and x become "a b.json" x, then each quote is doubled and the whole is wrapped in quotes.
  // Without a Windows folder the bare program name is used.
  const std::pair<InstallerCommand, InstallerCommand> cases[] = {
      {velmor::setup_program_command("C:\\t\\u.exe", passive), {"C:\\t\\u.exe", {"/P", "/UPDATE"}}},
      {velmor::setup_program_command("u.exe", {InstallMode::Quiet, false, {}, {}}), {"u.exe", {"/S", "/UPDATE"}}},
      {velmor::setup_program_command("u.exe", {InstallMode::BasicUi, true, {"x"}, {}}), {"u.exe", {"/UPDATE"}}},
      {velmor::setup_program_command("u.exe", restart), {"u.exe", {"/P", "/UPDATE", "/R", "/ARGS", "a b.json", "x"}}},
      {velmor::setup_program_command("u.exe", {InstallMode::Passive, false, {}, {"/D=x"}}),
       {"u.exe", {"/P", "/UPDATE", "/D=x"}}},
      {velmor::windows_installer_command("C:\\t\\u.msi", passive, "C:\\Windows"),
       {"C:\\Windows\\System32\\msiexec.exe", {"/i", "C:\\t\\u.msi", "/passive", "/promptrestart"}}},
      {velmor::windows_installer_command("u.msi", {InstallMode::Quiet, false, {}, {}}, std::nullopt),
       {"msiexec.exe", {"/i", "u.msi", "/quiet", "/promptrestart"}}},
      {velmor::windows_installer_command("u.msi", {InstallMode::BasicUi, false, {}, {}}, std::nullopt),
       {"msiexec.exe", {"/i", "u.msi", "/qb+", "/promptrestart"}}},
      {velmor::windows_installer_command("u.msi", restart, std::nullopt),
       {"msiexec.exe",
        {"/i", "u.msi", "/passive", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\"\"a b.json\"\" x\""}}},
  };
  for (const auto& [got, want] : cases) {
    EXPECT_EQ(got.program, want.program);
    EXPECT_EQ(got.args, want.args) << want.program;
  }
  EXPECT_EQ(velmor::parse_install_mode("passive"), InstallMode::Passive);
  EXPECT_EQ(velmor::parse_install_mode("basicUi"), InstallMode::BasicUi);
  EXPECT_EQ(velmor::parse_install_mode("Passive"), std::nullopt);
}

TEST(UpdatePackage, WindowsQuoting) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(velmor::quote_windows_argument(in), out) << in;
  // An empty argument must appear as a pair of quotes, or it would vanish from the joined line.
  EXPECT_EQ(velmor::windows_command_line({"/ARGS", "a b", ""}), "/ARGS \"a b\" \"\"");
}

}  // namespace
