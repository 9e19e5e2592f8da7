#include "velmor/shell/page_path.hpp"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "velmor/base/text.hpp"

namespace velmor::shell {

namespace {
constexpr char32_t kByteEscapeBase = kFirstByteEscape - 0x80;

void append_utf8(std::string& out, char32_t c) {
  // Only characters of three bytes are written here (the escapes).
  out.push_back(static_cast<char>(0xE0 | (c >> 12)));
  out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

void append_escaped(std::string& out, unsigned char byte) { append_utf8(out, kByteEscapeBase + byte); }

char32_t code_point(std::string_view s, size_t i, size_t len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t j = 1; j < len; ++j) c = (c << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
  return c;
}

bool is_escape(char32_t c) { return c >= kFirstByteEscape && c <= kLastByteEscape; }
}  // namespace

std::string path_to_page(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t len = utf8_sequence_length(bytes, i);
    if (len == 0 || is_escape(code_point(bytes, i, len))) {
      // A byte of no character, or every byte of a character that would read as an escape.
      const size_t n = len ? len : 1;
      for (size_t j = 0; j < n; ++j) append_escaped(out, static_cast<unsigned char>(bytes[i + j]));
      i += n;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::optional<std::string> path_from_page(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t len = utf8_sequence_length(text, i);
    if (len == 0) return std::nullopt;
    const char32_t c = code_point(text, i, len);
    if (is_escape(c)) {
      out.push_back(static_cast<char>(c - kByteEscapeBase));
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  // Escapes that spell a character would give a second text for one file.
  if (path_to_page(out) != text) return std::nullopt;
  return out;
}

std::string uncarried_path_error(std::string_view text) {
  return "not a path this program can use: " + to_valid_utf8(text);
}

std::string normal_path(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;  // above the root is the root
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out.push_back('/');
    out.append(parts[k]);
  }
  if (out.empty()) out = ".";
  return out;
}

std::string resolved_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  std::string absolute = path;
  if (path[0] != '/') {
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    if (!error) absolute = here.string() + "/" + path;
  }
  absolute = normal_path(absolute);
  // A file still to be made (a save under a new name): its folder by the folder's own path, so
  // that the file has the text it will have once it exists.
  const auto slash = absolute.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == absolute.size()) return absolute;
  if (char* folder = ::realpath(absolute.substr(0, slash).c_str(), nullptr)) {
    std::string out(folder);
    std::free(folder);
    if (out != "/") out.push_back('/');
    return out + absolute.substr(slash + 1);
  }
  return absolute;
}

std::string page_path_of(const std::string& path) { return path_to_page(resolved_path(path)); }

}  // namespace velmor::shell
