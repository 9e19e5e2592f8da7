#pragma once
// The runtime folder of the host tests' process: GLib reads $XDG_RUNTIME_DIR once per process, so
// every suite that needs it (the single-instance lock and socket live there) shares this one, made
// at the first call and removed when the process ends.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmor::test {

inline const std::filesystem::path& runtime_dir() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velmor-runtime-" + std::to_string(::getpid()));
    pid_t owner = ::getpid();
    Folder() {
      std::filesystem::create_directories(path);
      ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    // A forked child that exits normally runs this too: only the process that made it removes it.
    ~Folder() {
      std::error_code ec;
      if (::getpid() == owner) std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

}  // namespace velmor::test
