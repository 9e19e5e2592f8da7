/*
 * Gives the shell random bytes from /dev/urandom, where a failed open or a short read yields
 * false, and the process id as decimal text.
 */
#include <unistd.h>

#include <fstream>

#include "velmor/shell/system.hpp"

namespace velmor::shell {

bool system_random_bytes(unsigned char* out, std::size_t size) {
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  return static_cast<bool>(urandom.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size)));
}

std::string current_process_id() { return std::to_string(::getpid()); }

}  // namespace velmor::shell
