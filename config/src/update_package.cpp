/*
 * Turns the bytes of a downloaded update into an installer file on disk. The leading bytes choose
 * between a zip archive, a setup program and a Windows Installer package; a new folder under the
 * given root then receives either the unpacked archive or the bytes themselves under a fixed name.
 * Helpers report failure as text, and the staging function passes that text on after removing the
 * folder it had made. Nothing is created on disk until the format is recognised.
 */
#include "velmor/update_package.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <random>

#include <zip.h>

namespace velmor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInvalidFormat = "invalid updater binary format";
constexpr std::string_view kNotInArchive = "binary for the current target not found in the archive";
constexpr std::array<std::uint8_t, 8> kCompoundFileMagic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::string_view kInstallerStem = "velmor-update";

// The size test comes first because the three-iterator std::equal would read past the end of input
// shorter than the prefix.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

Outcome<fs::path> make_private_folder(const fs::path& root) {
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto folder = root / ("velmor-update-" + std::to_string(rd()) + std::to_string(rd()));
    std::error_code ec;
    // False with a clear `ec` means the folder already exists, so another name is tried, up to 16
    // times; a real error ends the loop at once. The returned folder is therefore one this call
    // created.
    if (fs::create_directory(folder, ec)) {
      fs::permissions(folder, fs::perms::owner_all, ec);
      return Outcome<fs::path>::success(folder);
    }
    if (ec) return Outcome<fs::path>::failure("cannot create a folder for the update: " + ec.message());
  }
  return Outcome<fs::path>::failure("cannot create a folder for the update");
}

std::optional<std::string> write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also catches a late write error. A failed open
  // shows there too, since the stream keeps its failure state.
  out.close();
  if (!out) return "cannot write the update to " + path.string();
  return std::nullopt;
}

struct ZipClose {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Copies the text before finishing the error, because libzip owns the string and frees it with the
// error. The caller must not use `error` afterwards.
std::string zip_message(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

/// Unpacks every entry into `folder`; answers the first ".exe" or ".msi".
Outcome<fs::path> unpack_zip(std::span<const std::uint8_t> package, const fs::path& folder) {
  using R = Outcome<fs::path>;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip neither copies nor frees it, so `package` must
  // outlive the archive.
  zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
  if (!source) return R::failure(zip_message(&error));
  std::unique_ptr<zip_t, ZipClose> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    // Opening takes over the source only on success; after a failure it still has to be freed
    // here.
    zip_source_free(source);
    return R::failure(zip_message(&error));
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (!name) return R::failure(zip_strerror(archive.get()));
    // Every name is judged before anything is written.
    if (!is_safe_archive_entry(name))
      return R::failure("the update archive holds an entry outside its folder: " + std::string(name));
    names.emplace_back(name);
  }

  std::optional<fs::path> installer;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const fs::path target = folder / fs::path(names[i]).relative_path();
    std::error_code ec;
    if (names[i].ends_with('/')) {
      fs::create_directories(target, ec);
      if (ec) return R::failure("cannot unpack the update: " + ec.message());
      continue;
    }
    // An archive may list "a/b.exe" without an entry for "a/", so the parents are made here.
    // Existing folders are no error, hence only `ec` is tested.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return R::failure("cannot unpack the update: " + ec.message());
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive.get(), i, 0));
    if (!file) return R::failure(zip_strerror(archive.get()));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    std::array<char, 65536> buf;
    // zip_fread gives 0 at the end of the entry and a negative number on error, so both are told
    // apart before `n` is used as a length.
    for (zip_int64_t n; (n = zip_fread(file.get(), buf.data(), buf.size())) != 0;) {
      if (n < 0) return R::failure(zip_file_strerror(file.get()));
      out.write(buf.data(), n);
    }
    out.close();
    if (!out) return R::failure("cannot unpack the update to " + target.string());
    const auto ext = target.extension();
    // The first match in archive order wins: with "readme.txt", "a/x.msi", "b.exe" it is
    // "a/x.msi". The loop goes on, so later entries are unpacked as well.
    if (!installer && (ext == ".exe" || ext == ".msi")) installer = target;
  }
  if (!installer) return R::failure(std::string(kNotInArchive));
  return R::success(*installer);
}

}  // namespace

Outcome<PackageKind> detect_package_kind(std::span<const std::uint8_t> p) {
  if (starts_with(p, {'P', 'K', 3, 4}) || starts_with(p, {'P', 'K', 5, 6}) || starts_with(p, {'P', 'K', 7, 8}))
    return Outcome<PackageKind>::success(PackageKind::Zip);
  if (starts_with(p, {'M', 'Z'})) return Outcome<PackageKind>::success(PackageKind::SetupProgram);
  if (p.size() >= kCompoundFileMagic.size() && std::equal(kCompoundFileMagic.begin(), kCompoundFileMagic.end(), p.begin()))
    return Outcome<PackageKind>::success(PackageKind::WindowsInstaller);
  return Outcome<PackageKind>::failure(std::string(kInvalidFormat));
}

std::optional<InstallMode> parse_install_mode(std::string_view text) {
  if (text == "passive") return InstallMode::Passive;
  if (text == "quiet") return InstallMode::Quiet;
  if (text == "basicUi") return InstallMode::BasicUi;
  return std::nullopt;
}

bool is_safe_archive_entry(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive: "C:..."
  // Both separators count: the archive may come from either system.
  for (std::size_t start = 0; start <= name.size();) {
    const auto end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

Outcome<StagedInstaller> stage_installer(std::span<const std::uint8_t> package, const fs::path& temp_root) {
  using R = Outcome<StagedInstaller>;
  const auto kind = detect_package_kind(package);
  if (!kind.ok()) return R::failure(kind.error);
  auto folder = make_private_folder(temp_root);
  if (!folder.ok()) return R::failure(folder.error);

  StagedInstaller staged{*folder.value, {}, false};
  // Removes whatever was already written, including a half-unpacked archive. The removal's own
  // error is dropped so that the caller sees the original one.
  const auto fail = [&](std::string text) {
    std::error_code ec;
    fs::remove_all(staged.folder, ec);
    return R::failure(std::move(text));
  };
  if (*kind.value == PackageKind::Zip) {
    auto found = unpack_zip(package, staged.folder);
    if (!found.ok()) return fail(found.error);
    staged.installer = *found.value;
  } else {
    const bool msi = *kind.value == PackageKind::WindowsInstaller;
    staged.installer = staged.folder / (std::string(kInstallerStem) + (msi ? ".msi" : ".exe"));
    if (auto error = write_bytes(staged.installer, package)) return fail(*error);
  }
  // Read from the final path, so an ".msi" found inside a zip is flagged just like one delivered
  // directly.
  staged.windows_installer = staged.installer.extension() == ".msi";
  return R::success(std::move(staged));
}

}  // namespace velmor
