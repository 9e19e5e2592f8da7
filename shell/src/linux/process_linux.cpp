/*
 * Reads the process's own command line back from /proc, either to hand out its arguments or to
 * replace the process with a new run of the same executable and arguments.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "velmor/shell/process.hpp"

namespace velmor::shell {
namespace {

/// The whole command line, the program's path first.
std::vector<std::string> command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    // A NUL ends each argument, so "a\0\0b\0" gives "a", "" and "b"; a last one without its NUL
    // runs to the end of the data.
    const auto end = std::min(all.find('\0', start), all.size());
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

std::vector<std::string> current_program_args() {
  auto args = command_line();
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::string exec_current_program() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "cannot find the running program: " + ec.message();
  auto args = command_line();
  if (args.empty()) args.push_back(exe.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // On success execv does not return, so the line after it is reached only on failure.
  execv(exe.c_str(), argv.data());
  return "cannot start " + exe.string() + " again: " + std::strerror(errno);
}

}  // namespace velmor::shell
