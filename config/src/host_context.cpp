/*
 * Assembles the data the host starts with: configuration, product details, assets, icon,
 * permission catalogue and the permission table built from it. make_host_context drives the work
 * and relies on its order, as later steps read what earlier ones stored. The version constant is
 * kept as text in the configuration and parsed by SemVer for the product details, so malformed
 * text would stop the start with an exception.
 */
#include "velmor/host_context.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace velmor {
namespace {

constexpr std::string_view kProductName = "Velmor";
constexpr std::string_view kMainBinaryName = "velmor";
constexpr std::string_view kVersion = "1.3.1";
constexpr std::string_view kFeedPath = "/download/latest.json";

// from_chars takes no leading space or sign and reports overflow, and the end check refuses
// trailing characters such as "1a". "0" passes, "01" does not. whole is there only for the
// message.
std::uint64_t parse_number(std::string_view part, std::string_view whole) {
  std::uint64_t value = 0;
  const bool leading_zero = part.size() > 1 && part.front() == '0';
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || leading_zero || ec != std::errc{} || end != part.data() + part.size())
    throw std::invalid_argument("not a semantic version: " + std::string(whole));
  return value;
}

// Dot-separated identifiers of letters, digits and "-"; numeric pre-release
// identifiers have no leading zero.
bool valid_identifiers(std::string_view list, bool numeric_without_leading_zero) {
  std::size_t start = 0;
  while (true) {
    // After the last dot find returns npos, which min turns into the list's size. A trailing dot
    // leaves an empty final identifier, which is refused.
    const auto end = std::min(list.find('.', start), list.size());
    const auto id = list.substr(start, end - start);
    if (id.empty()) return false;
    bool numeric = true;
    for (const char c : id) {
      const bool digit = c >= '0' && c <= '9';
      if (!digit && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && c != '-') return false;
      numeric = numeric && digit;
    }
    if (numeric_without_leading_zero && numeric && id.size() > 1 && id.front() == '0') return false;
    if (end == list.size()) return true;
    start = end + 1;
  }
}

}  // namespace

SemVer SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  // Build data is cut off first because it may contain "-": "1.3.1+a-b" has build "a-b" and no
  // pre-release part.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
    if (v.build.empty()) throw std::invalid_argument("not a semantic version: " + std::string(text));
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
    if (v.pre.empty()) throw std::invalid_argument("not a semantic version: " + std::string(text));
  }
  const auto d1 = rest.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d2 == std::string_view::npos || rest.find('.', d2 + 1) != std::string_view::npos)
    throw std::invalid_argument("not a semantic version: " + std::string(text));
  v.major = parse_number(rest.substr(0, d1), text);
  v.minor = parse_number(rest.substr(d1 + 1, d2 - d1 - 1), text);
  v.patch = parse_number(rest.substr(d2 + 1), text);
  if ((!v.pre.empty() && !valid_identifiers(v.pre, true)) ||
      (!v.build.empty() && !valid_identifiers(v.build, false)))
    throw std::invalid_argument("not a semantic version: " + std::string(text));
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

// Returns the first match, or null if there is none. The pointer refers into windows and is
// invalidated when that vector reallocates.
const WindowSettings* HostConfig::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

HostConfig make_host_config(const BuildSettings& settings) {
  HostConfig c;
  c.product_name = kProductName;
  c.main_binary_name = kMainBinaryName;
  c.version = kVersion;
  c.identifier = settings.identifier;
  c.windows.push_back(WindowSettings{});  // the window "main" at its defaults
  c.frontend_dist = "../dist-desktop";
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
             "icons/icon.ico"};
  c.service_settings["fs"] = nlohmann::json{{"requireLiteralLeadingDot", false}};
  nlohmann::json updater = nlohmann::json::object();
  // The path begins with a slash, so update_host must be a bare host with no scheme and no
  // trailing slash.
  updater["endpoints"] = nlohmann::json::array({"https://" + settings.update_host + std::string(kFeedPath)});
  updater["pubkey"] = settings.update_pubkey;
  updater["windows"] = nlohmann::json{{"installMode", "passive"}};
  c.service_settings["updater"] = std::move(updater);
  return c;
}

HostContext make_host_context(const AssetTable& assets) {
  HostContext ctx;
  ctx.config = make_host_config(compiled_build_settings());
  ctx.assets = assets;  // the descriptor only; the bytes stay in static data
  ctx.default_window_icon = loadDefaultWindowIcon();
  ctx.product = ProductInfo{std::string(kProductName), SemVer::parse(kVersion), "Velmor",
                            "Velmor — JSON editor", "velmor"};
  ctx.catalogue = build_permission_catalogue();
  // Needs the finished catalogue, so it must follow the line above.
  ctx.permissions = build_main_permission_table(ctx.catalogue);
  // An absent setting counts as false, but the "fs" entry must exist both in the settings and in
  // the table's scopes, or at throws.
  const bool literal_dot =
      ctx.config.service_settings.at("fs").value("requireLiteralLeadingDot", false);
  ctx.permissions.service_scopes.at("fs").require_literal_leading_dot = literal_dot;
  return ctx;
}

HostContext make_host_context() { return make_host_context(embedded_assets()); }

}  // namespace velmor
