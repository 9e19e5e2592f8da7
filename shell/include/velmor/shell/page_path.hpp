#pragma once
// File paths as the page sees them. A path on this system is bytes, and the
// page holds text, so bytes that are not UTF-8 cross as characters of their
// own: the byte B (0x80 to 0xFF) as U+EF00 + B, a private-use character no
// file name needs. A name that holds one of those characters itself has that
// character's bytes escaped, so every byte path has exactly one text and the
// text names exactly those bytes again, also in a later run (restored tabs).

#include <optional>
#include <string>
#include <string_view>

namespace velmor::shell {

/// The first and last characters that stand for a byte (U+EF80 to U+EFFF).
inline constexpr char32_t kFirstByteEscape = 0xEF80;
inline constexpr char32_t kLastByteEscape = 0xEFFF;

/// The page's text for a byte path.
std::string path_to_page(std::string_view bytes);

/// The byte path a page text names; nothing when the text is not how
/// `path_to_page` writes any path (escapes that spell a character, bytes
/// that are not UTF-8), as using it would reach a file the page never saw.
/// A NUL passes: the file operations refuse it themselves.
std::optional<std::string> path_from_page(std::string_view text);

/// The refusal of a text that `path_from_page` does not take.
std::string uncarried_path_error(std::string_view text);

/// `path` without "." and ".." segments and with one "/" between segments;
/// ".." at the root stays at the root, and a relative path stays relative.
std::string normal_path(std::string_view path);

/// The file's own absolute path: links and "."/".." resolved by the file
/// system, so two ways of naming one file give one text (a link opens as the
/// file it points to). For a file that is not there, its folder's own path
/// and its name; where the folder is not there either, the path made
/// absolute against the working directory and normal.
std::string resolved_path(const std::string& path);

/// `path_to_page(resolved_path(path))`: how a file found on this system is
/// named to the page.
std::string page_path_of(const std::string& path);

}  // namespace velmor::shell
