#pragma once
// Texts and processes at the Windows API: UTF-8 inside the host, UTF-16 at
// the system.

#ifdef _WIN32
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::shell {

/// UTF-8 (ill-formed bytes as U+FFFD) to the system's UTF-16.
std::wstring to_wide(std::string_view utf8);

/// The system's UTF-16 to UTF-8, unpaired surrogate halves as U+FFFD.
std::string from_wide(std::wstring_view wide);

/// The system's description of an error and its code: "… (os error 2)".
std::string windows_error_text(DWORD code);

/// Starts `program` (a full path) with `args`, quoted so that the program's
/// own command-line parsing gives them back unchanged; does not wait for it.
/// Nothing, or the start failure's text.
std::optional<std::string> start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace velmor::shell
#endif
