#include "velmor/shell/page_address.hpp"

namespace velmor::shell {

namespace {
constexpr std::string_view kOpaqueOrigin = "null";

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

/// Position just past "scheme://", or npos when the address has no authority.
size_t authority_start(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string_view::npos;
  for (size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(uri[i], i == 0)) return std::string_view::npos;
  }
  if (uri.substr(colon + 1, 2) != "//") return std::string_view::npos;
  return colon + 3;
}
}  // namespace

std::string origin_of(std::string_view uri) {
  const size_t start = authority_start(uri);
  if (start == std::string_view::npos) return std::string(kOpaqueOrigin);
  std::string_view authority = uri.substr(start);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  // A bracketed IPv6 host has colons of its own.
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // In "[::1]:8080" the last colon follows the bracket and splits off port 8080; in "[::1]" it
  // lies inside, so the whole is the host.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::string(kOpaqueOrigin);
  for (const char c : port) {
    if (c < '0' || c > '9') return std::string(kOpaqueOrigin);
  }
  // start - 3 is the colon's index, which leaves the bare scheme. A written port is kept even if
  // it is the scheme's default; an empty one is dropped with its colon.
  std::string out = lower(uri.substr(0, start - 3)) + "://" + lower(host);
  if (!port.empty()) out += ":" + std::string(port);
  return out;
}

std::string_view request_target(std::string_view uri) {
  const size_t start = authority_start(uri);
  if (start == std::string_view::npos) return {};
  const auto end = uri.find_first_of("/?#", start);
  return end == std::string_view::npos ? std::string_view{} : uri.substr(end);
}

}  // namespace velmor::shell
