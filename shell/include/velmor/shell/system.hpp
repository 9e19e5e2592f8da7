#pragma once
// What the platform-neutral core asks of the operating system, answered by
// system_linux.cpp or system_windows.cpp.

#include <cstddef>
#include <string>

namespace velmor::shell {

/// Fills `size` bytes at `out` from the system's source of random bytes for
/// keys; false when it could not.
bool system_random_bytes(unsigned char* out, std::size_t size);

/// The number of this process, as the system shows it.
std::string current_process_id();

}  // namespace velmor::shell
