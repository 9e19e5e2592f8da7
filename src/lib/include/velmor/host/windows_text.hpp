#pragma once
// Texts at the Windows API: UTF-8 inside the host, UTF-16 at the system.

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <string_view>

namespace velmor::host {

/// UTF-8 (ill-formed bytes as U+FFFD) to the system's UTF-16.
std::wstring to_wide(std::string_view utf8);

/// The system's UTF-16 to UTF-8, unpaired surrogate halves as U+FFFD.
std::string from_wide(std::wstring_view wide);

/// The system's description of an error and its code: "… (os error 2)".
std::string windows_error_text(DWORD code);

/// The full path of explorer in the Windows folder.
std::wstring explorer_path();

/// The command line that starts `program` with "/select," and the quoted path.
std::wstring explorer_command_line(const std::wstring& program, const std::string& path);

}  // namespace velmor::host
#endif
