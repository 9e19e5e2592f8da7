#pragma once
// The file service's work, free of any windowing type.

#include <optional>
#include <string>

#include "velmor/shell/invoke.hpp"
#include "velmor/shell/passed_files.hpp"

namespace velmor::shell {

/// The result of a file operation: the value, or the error text.
template <typename T>
struct FileResult {
  std::optional<T> value;
  std::string error;
  static FileResult ok(T v) { return {std::move(v), {}}; }
  static FileResult fail(std::string e) { return {std::nullopt, std::move(e)}; }
};

/// A path holding a NUL is refused by both, as the system would read it only
/// up to the NUL and so reach another file.

/// Reads a whole regular file. Anything else (a directory, a FIFO, a
/// device) is refused: reading it would not end or would mean nothing.
FileResult<Bytes> read_whole_file(const std::string& path);

/// Opens a regular file for reading, refused as `read_whole_file` refuses.
FileResult<FileHandle> open_regular_file(const std::string& path);

/// Reads the rest of an open file.
FileResult<Bytes> read_open_file(const FileHandle& file, const std::string& path);

/// Creates or replaces a file with `bytes`. An existing file is replaced
/// through a temporary beside it, keeping its permissions, so a failure part
/// way (a full disk) leaves the old contents in place; a link is written
/// through to its target.
FileResult<bool> write_whole_file(const std::string& path, const Bytes& bytes);

/// "<description> (os error N)".
std::string os_error(int error_number);

}  // namespace velmor::shell
