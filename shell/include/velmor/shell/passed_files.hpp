#pragma once
// Files the host passes to its page by descriptor: a large file's bytes then
// reach the page without travelling through the invoke channel, whose
// webview answers a request in 8 KiB pieces (seconds for a document of
// 100 MB). Header-only: the page's process loads these pieces as a module of
// its own, without the shell's libraries.
//
// The host opens the file (within the file service's scope), hands the
// descriptor to the page's process with a ticket, and answers the page's
// read with that ticket; the page's process gives the bytes to the page of
// the application's origin that asks with the ticket, once.

#include <unistd.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velmor/shell/file_handle.hpp"

namespace velmor::shell {

/// The argument of "plugin:fs|read_file" by which the page says that it can
/// take a passed file; the answer is then {"passed": ticket} or the bytes.
inline constexpr std::string_view kPassArg = "pass";
inline constexpr std::string_view kPassedKey = "passed";
/// Smaller files travel as bytes: passing one costs a round trip of its own.
inline constexpr size_t kPassMinBytes = 1u << 20;
/// The message to the page's process: the ticket as its parameter, the
/// descriptor beside it.
inline constexpr std::string_view kPassFileMessage = "velmor:pass-file";
/// The page's global with `take(ticket)`: the file's bytes as a Uint8Array,
/// or null for a ticket it does not hold; `takeText(ticket)`: the same,
/// except that well-formed UTF-8 comes as its text; and
/// `takeDocument(ticket, limit)`: as `takeText`, the text coming as
/// {text, tooDeep}, whether it nests deeper than `limit`.
inline constexpr std::string_view kFilesGlobal = "__VELMOR_FILES__";
/// The folder beside the program that holds the module of the page's process.
inline constexpr std::string_view kPageModuleFolder = "page-modules";
/// Files passed and not taken (a page that went away meanwhile) are let go
/// past this many, oldest first.
inline constexpr size_t kMaxPassedFiles = 16;

/// The passed files a process holds until the page takes them, by ticket.
class PassedFiles {
 public:
  explicit PassedFiles(size_t capacity = kMaxPassedFiles) : capacity_(capacity) {}

  void put(std::string ticket, FileHandle file) {
    held_.emplace_back(std::move(ticket), std::move(file));
    while (held_.size() > capacity_) held_.pop_front();
  }

  /// The file of this ticket, once; nothing for a ticket not held.
  std::optional<FileHandle> take(std::string_view ticket) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->first == ticket) {
        FileHandle file = std::move(it->second);
        held_.erase(it);
        return file;
      }
    }
    return std::nullopt;
  }

  size_t size() const { return held_.size(); }

 private:
  size_t capacity_;
  std::deque<std::pair<std::string, FileHandle>> held_;
};

}  // namespace velmor::shell
