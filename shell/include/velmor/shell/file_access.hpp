#pragma once
// The file service's work, free of any windowing type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velmor/base/os_error.hpp"
#include "velmor/base/outcome.hpp"
#include "velmor/shell/invoke.hpp"
#include "velmor/shell/passed_files.hpp"

namespace velmor::shell {

/// A path holding a NUL is refused by both, as the system would read it only
/// up to the NUL and so reach another file.

/// Reads a whole regular file. Anything else (a directory, a FIFO, a
/// device) is refused: reading it would not end or would mean nothing.
Outcome<Bytes> read_whole_file(const std::string& path);

/// Opens a regular file for reading, refused as `read_whole_file` refuses.
Outcome<FileHandle> open_regular_file(const std::string& path);

/// The size of an open file; nothing when the system cannot tell it.
std::optional<std::uint64_t> open_file_size(const FileHandle& file);

/// Reads the rest of an open file.
Outcome<Bytes> read_open_file(const FileHandle& file, const std::string& path);

/// Creates or replaces a file with `bytes`. At every moment the path holds the
/// whole old text or the whole new text: the new one is written to a
/// temporary beside the file and renamed over it, with the file's
/// permissions, owner, ACL and extended attributes. A write that cannot keep
/// that rule (a read-only file, one with other names, a folder that takes no
/// new file) is refused and leaves the file as it was. A link is written
/// through to its target, which is made when it does not exist yet.
/// Temporaries that an earlier save of the file left behind go once a save
/// of it has landed.
Outcome<bool> write_whole_file(const std::string& path, const Bytes& bytes);

/// The reason a write of a file that the user may not change is refused with.
inline constexpr std::string_view kReadOnlyFileError = "the file is read-only";

}  // namespace velmor::shell
