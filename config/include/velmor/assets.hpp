// The embedded interface: a table of Brotli streams keyed by absolute path,
// found through a perfect-hash index, and the rules for serving the window's
// page requests from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/phf.hpp"

namespace velmor {

/// One embedded file: its key ("/index.html") and its complete Brotli stream.
struct AssetEntry {
  std::string_view key;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;

  std::span<const std::uint8_t> stored() const { return {data, size}; }
};

/// The asset table's descriptor. It only points at data that lives elsewhere
/// (the generated static arrays), so copying it copies no asset bytes.
struct AssetTable {
  /// Entries in index order: entry i is the one at perfect-hash position i.
  std::span<const AssetEntry> entries;
  std::uint64_t seed = 0;
  std::span<const PhfDisplacement> displacements;
  /// "'sha256-<base64>'" of every script, sorted.
  std::span<const std::string_view> script_digests;
  // The per-page inline-script digests are always empty in this build, so
  // the descriptor carries no map for them (see inline_script_digests()).

  /// The entry stored under `key` (byte-for-byte match), or null.
  const AssetEntry* find(std::string_view key) const;

  /// The decompressed file under `key`; none when absent or when its stream
  /// does not decode completely.
  std::optional<std::vector<std::uint8_t>> read(std::string_view key) const;

  /// The script digests followed by the page's inline-script digests (none).
  std::vector<std::string> digests_for_page(std::string_view page_key) const;

  /// Inline-script digests of a page: this build has none for any page.
  std::span<const std::string_view> inline_script_digests(std::string_view page_key) const;
};

/// The table generated at build time from the built interface folder.
const AssetTable& embedded_assets();

/// Decodes one complete Brotli stream; none when it is corrupt, truncated or
/// followed by trailing bytes. Output grows from the stored length.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

/// The response to one page request.
struct AssetResponse {
  static constexpr int kStatus = 200;
  static constexpr std::string_view kHeaderName = "Access-Control-Allow-Origin";

  std::vector<std::uint8_t> body;
  /// The media type, with "; charset=utf-8" for text (content_type_of()).
  std::string mime_type;
  /// The value of the one header: the page's own origin.
  std::string header_value;
  /// The key of the asset that answered (for logs and tests).
  std::string key;
};

/// Serves a request of the window's page. `request` is the request address:
/// either the full address beginning with `origin`, or what follows it
/// ("/about?x#y"). `origin` is the shell's local origin without a trailing
/// "/" (e.g. "velmor://localhost"). None only when the table lacks
/// "/index.html" as well as every candidate.
std::optional<AssetResponse> serve_asset(const AssetTable& table, std::string_view request,
                                         std::string_view origin);

/// The path cut out of a request address: everything after the origin, up to
/// the first "?" or "#", one trailing "/" dropped, percent escapes decoded
/// (invalid UTF-8 becomes U+FFFD), and an empty path made "index.html";
/// otherwise one leading "/" removed.
std::string request_path(std::string_view request, std::string_view origin);

/// The key of a path: "/" + its non-empty, non-"." segments joined by "/";
/// both "/" and "\" separate; ".." stays as it is.
std::string asset_key_of(std::string_view path);

/// Media type for the decompressed `body` requested as `path`: a recognised
/// file signature first (never for ".svg"), then the path's extension.
std::string media_type_for(std::string_view path, std::span<const std::uint8_t> body);

/// The Content-Type of a response of `media_type`: every embedded text is
/// UTF-8, and a text type without a charset would be read in the engine's
/// default legacy encoding, so text types name it.
std::string content_type_of(std::string_view media_type);

/// The signature-only half of media_type_for(); none when not recognised.
std::optional<std::string> sniff_media_type(std::span<const std::uint8_t> body);

}  // namespace velmor
