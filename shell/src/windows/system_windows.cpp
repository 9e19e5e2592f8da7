/*
 * Random bytes from the system's preferred generator, with a size above ULONG_MAX refused rather
 * than truncated, and the process id as text.
 */
#include <windows.h>
#include <bcrypt.h>

#include <climits>

#include "velmor/shell/system.hpp"

namespace velmor::shell {

bool system_random_bytes(unsigned char* out, std::size_t size) {
  return size <= ULONG_MAX &&
         BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

std::string current_process_id() { return std::to_string(GetCurrentProcessId()); }

}  // namespace velmor::shell
