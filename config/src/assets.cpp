/*
 * Answers page requests from a table of Brotli-compressed assets. serve_asset reduces the request
 * to a path, tries several keys derived from it, and for the first one that can be read returns
 * the unpacked body with a content type. Lookup goes through the perfect hash of the table
 * generator, so it costs one hash and one key comparison. The type is judged from the body's first
 * bytes and only then from the extension. The table is only read, and absent or corrupt entries
 * come back as empty optionals.
 */
#include "velmor/assets.hpp"

#include <brotli/decode.h>
#include "velmor/base/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace velmor {

// ------------------------------------------------------------------ table

const AssetEntry* AssetTable::find(std::string_view key) const {
  // phf_position needs both lengths to be non-zero, so an empty table is answered before hashing.
  if (entries.empty() || displacements.empty()) return nullptr;
  // The entries must stand in the order the generator computed for this seed, or existing keys
  // land on the wrong entry.
  const std::size_t pos = phf_position(phf_hash(seed, key), displacements, entries.size());
  const AssetEntry& entry = entries[pos];
  // The hash sends unknown keys to some position as well; only this comparison tells them from
  // stored ones.
  return entry.key == key ? &entry : nullptr;
}

// An absent key and a stream that does not decode both give none, so callers cannot tell them
// apart.
std::optional<std::vector<std::uint8_t>> AssetTable::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  return brotli_decode(entry->stored());
}

// Yields no digests whatever the page key, which leaves digests_for_page with the table-wide ones.
std::span<const std::string_view> AssetTable::inline_script_digests(std::string_view) const {
  return {};
}

// Table-wide digests come first, then the page's own; duplicates are kept. The strings are copies
// and do not depend on the table's lifetime.
std::vector<std::string> AssetTable::digests_for_page(std::string_view page_key) const {
  std::vector<std::string> out(script_digests.begin(), script_digests.end());
  for (auto d : inline_script_digests(page_key)) out.emplace_back(d);
  return out;
}

// Decodes a complete stream in one call, growing the output as needed. The unique_ptr frees the
// decoder on every return path.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  // The minimum of 64 keeps the size above zero, since doubling zero would never make room. A
  // stream of 100 bytes starts with 100 and goes on to 200, 400 and so forth.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size(), 64));
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  std::size_t written = 0;
  for (;;) {
    // Computed anew in each round, because the resize below may move the buffer.
    std::uint8_t* next_out = out.data() + written;
    std::size_t avail_out = out.size() - written;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(
        state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    written = static_cast<std::size_t>(next_out - out.data());
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what the
        // generator wrote: treat it as corrupt rather than guess.
        if (avail_in != 0) return std::nullopt;
        // The buffer is usually larger than the data, so the unused tail is cut off.
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The bytes already written survive the resize, and next_in and avail_in still mark where
        // the input continues.
        out.resize(out.size() * 2);
        break;
      default:  // error, or input ended before the stream did
        return std::nullopt;
    }
  }
}

// ---------------------------------------------------------------- serving

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

std::string_view after_origin(std::string_view request, std::string_view origin) {
  if (!origin.empty() && request.starts_with(origin)) return request.substr(origin.size());
  const auto scheme = request.find("://");
  const auto first_slash = request.find('/');
  if (scheme != std::string_view::npos && first_slash > scheme) {
    const auto path = request.find('/', scheme + 3);
    return path == std::string_view::npos ? std::string_view{} : request.substr(path);
  }
  return request;
}

// Both sides go through tolower as unsigned values, because a negative char would be undefined
// behaviour there.
bool starts_with_icase(std::span<const std::uint8_t> body, std::size_t at, std::string_view text) {
  if (body.size() < at + text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(body[at + i]) != std::tolower(static_cast<unsigned char>(text[i])))
      return false;
  return true;
}

// A body too short for the offset and the bytes is a plain mismatch, so callers may probe without
// checking the length first.
bool has_bytes(std::span<const std::uint8_t> body, std::size_t at, std::string_view bytes) {
  if (body.size() < at + bytes.size()) return false;
  return std::equal(bytes.begin(), bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// HTML by the openings a browser sniffs for: a tag from this list followed
// by a space or ">", after leading white space.
std::optional<std::string> sniff_markup(std::span<const std::uint8_t> body) {
  std::size_t at = 0;
  // A UTF-8 byte order mark may precede the white space.
  if (has_bytes(body, 0, "\xEF\xBB\xBF")) at = 3;
  while (at < body.size() && (body[at] == ' ' || body[at] == '\t' || body[at] == '\n' ||
                              body[at] == '\r' || body[at] == '\f'))
    ++at;
  static constexpr std::array<std::string_view, 17> kHtmlOpenings = {
      "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font",
      "<table",         "<a",    "<style", "<title", "<b",     "<body", "<br", "<p", "<!--"};
  for (auto opening : kHtmlOpenings) {
    if (!starts_with_icase(body, at, opening)) continue;
    const std::size_t end = at + opening.size();
    // The character after the opening keeps "<a" from matching "<article>" and "<b" from matching
    // "<body>"; the loop then goes on to the longer names. An opening that ends the body does not
    // count.
    if (end < body.size() && (body[end] == ' ' || body[end] == '>')) return "text/html";
  }
  if (has_bytes(body, at, "<?xml")) return "text/xml";
  return std::nullopt;
}

// ISO media files hold a box size in bytes 0 to 3, "ftyp" in 4 to 7 and the brand in 8 to 11,
// hence the minimum of 12. A brand not listed here is reported as MP4 video.
std::optional<std::string> sniff_iso_media(std::span<const std::uint8_t> body) {
  if (!has_bytes(body, 4, "ftyp") || body.size() < 12) return std::nullopt;
  const std::string brand(body.begin() + 8, body.begin() + 12);
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "heic" || brand == "heix" || brand == "mif1") return "image/heif";
  if (brand == "qt  ") return "video/quicktime";
  if (brand == "M4A " || brand == "M4B ") return "audio/m4a";
  if (brand == "M4V " || brand == "M4VH" || brand == "M4VP") return "video/x-m4v";
  if (brand == "3gp4" || brand == "3gp5" || brand == "3gp6") return "video/3gpp";
  return "video/mp4";
}

}  // namespace

// The first match wins: fixed signatures, then formats that need a second look, and markup last.
std::optional<std::string> sniff_media_type(std::span<const std::uint8_t> b) {
  struct Magic {
    std::size_t at;
    std::string_view bytes;
    std::string_view type;
  };
  // Signatures with a zero byte carry an explicit length, because a string_view built from the
  // bare literal stops at the first zero; one that begins with zero would be empty and match every
  // body. Literals such as "\x00" "asm" are split so that the "a" is not read as another hex
  // digit.
  static constexpr Magic kMagic[] = {
      {0, "\x89PNG\r\n\x1A\n", "image/png"},
      {0, "\xFF\xD8\xFF", "image/jpeg"},
      {0, "GIF87a", "image/gif"},
      {0, "GIF89a", "image/gif"},
      {0, std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
      {0, "II*", "image/tiff"},
      {0, std::string_view("MM\x00*", 4), "image/tiff"},
      {0, "8BPS", "image/vnd.adobe.photoshop"},
      {0, "\xFF\x0A", "image/jxl"},
      {0, "%PDF-", "application/pdf"},
      {0, "{\\rtf", "application/rtf"},
      {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "application/x-ole-storage"},
      {0, "PK\x03\x04", "application/zip"},
      {0, "\x1F\x8B", "application/gzip"},
      {0, "BZh", "application/x-bzip2"},
      {0, std::string_view("\xFD" "7zXZ\x00", 6), "application/x-xz"},
      {0, "7z\xBC\xAF\x27\x1C", "application/x-7z-compressed"},
      {0, "Rar!\x1A\x07", "application/vnd.rar"},
      {0, "\x28\xB5\x2F\xFD", "application/zstd"},
      {257, "ustar", "application/x-tar"},
      {0, std::string_view("\x00" "asm", 4), "application/wasm"},
      {0, "SQLite format 3", "application/vnd.sqlite3"},
      {0, "wOFF", "font/woff"},
      {0, "wOF2", "font/woff2"},
      {0, std::string_view("\x00\x01\x00\x00\x00", 5), "font/ttf"},
      {0, "OTTO", "font/otf"},
      {0, "OggS", "audio/ogg"},
      {0, "fLaC", "audio/x-flac"},
      {0, "ID3", "audio/mpeg"},
      {0, "MThd", "audio/midi"},
      {0, "#!AMR", "audio/amr"},
      {0, "\x1A\x45\xDF\xA3", "video/webm"},
      {0, "FLV\x01", "video/x-flv"},
      {0, std::string_view("\x00\x00\x01\xBA", 4), "video/mpeg"},
  };
  for (const Magic& m : kMagic)
    if (has_bytes(b, m.at, m.bytes)) return std::string(m.type);
  // RIFF is a shared container; the four bytes at offset 8 name the content. Other contents fall
  // through to the later tests.
  if (has_bytes(b, 0, "RIFF") && b.size() >= 12) {
    if (has_bytes(b, 8, "WEBP")) return "image/webp";
    if (has_bytes(b, 8, "WAVE")) return "audio/x-wav";
    if (has_bytes(b, 8, "AVI ")) return "video/x-msvideo";
  }
  // A bitmap file header's reserved words are zero; checking them keeps a
  // text that happens to begin with "BM" a text.
  if (has_bytes(b, 0, "BM") && b.size() >= 26 &&
      std::all_of(b.begin() + 6, b.begin() + 10, [](std::uint8_t x) { return x == 0; }))
    return "image/bmp";
  // An MPEG audio frame without an ID3 tag. The mask keeps the last three sync bits and the two
  // layer bits, which must say Layer III: 0xFB & 0xE6 is 0xE2 and passes, while 0xFE & 0xE6 is
  // 0xE6 and does not.
  if (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE6) == 0xE2) return "audio/mpeg";
  if (auto iso = sniff_iso_media(b)) return iso;
  return sniff_markup(b);
}

std::string media_type_for(std::string_view path, std::span<const std::uint8_t> body) {
  // An SVG is text that may open with "<?xml", which sniffing would report as text/xml, so its
  // extension decides.
  if (!path.ends_with(".svg")) {
    if (auto sniffed = sniff_media_type(body); sniffed && *sniffed != "text/plain")
      return *sniffed;
  }
  const auto dot = path.rfind('.');
  // Reached only when the content gave no answer. The extension is compared case-sensitively, and
  // everything after the last dot counts, even a slash.
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string_view ext = path.substr(dot + 1);
  struct Ext {
    std::string_view ext, type;
  };
  static constexpr Ext kTypes[] = {
      {"css", "text/css"},         {"less", "text/css"},
      {"sass", "text/css"},        {"styl", "text/css"},
      {"csv", "text/csv"},         {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"json", "application/json"}, {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},        {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},  {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const Ext& e : kTypes)
    if (e.ext == ext) return std::string(e.type);
  // An extension missing from the list, "html" included, is taken for HTML.
  return "text/html";
}

std::string content_type_of(std::string_view media_type) {
  if (media_type.starts_with("text/")) return std::string(media_type) + "; charset=utf-8";
  return std::string(media_type);
}

std::string request_path(std::string_view request, std::string_view origin) {
  // The cut comes before decoding, so an encoded "%3F" stays part of the file name instead of
  // starting a query.
  const auto cut = request.find_first_of("?#");
  if (cut != std::string_view::npos) request = request.substr(0, cut);
  std::string_view path = after_origin(request, origin);
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = to_valid_utf8(percent_decode(path));
  // A request for the bare origin or for "/" asks for the start page.
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// Brings a path into the form of the table's keys: a leading slash, single separators and no "."
// segments. "a//./b\c" becomes "/a/b/c". A ".." is kept like any other name, since the key is only
// compared with stored keys and never opened as a file.
std::string asset_key_of(std::string_view path) {
  std::string key;
  std::size_t i = 0;
  // The bound includes the size so that an empty path or a trailing separator runs one round with
  // an empty segment; i then passes the size and the loop ends.
  while (i <= path.size()) {
    std::size_t j = i;
    while (j < path.size() && !is_sep(path[j])) ++j;
    const std::string_view segment = path.substr(i, j - i);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    i = j + 1;
  }
  return key.empty() ? "/" : key;
}

std::optional<AssetResponse> serve_asset(const AssetTable& table, std::string_view request,
                                         std::string_view origin) {
  const std::string path = request_path(request, origin);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html", in this
  // order. The last one answers unknown paths with the start page, so the page's own routes can be
  // loaded directly.
  const std::string candidates[] = {asset_key_of(path), asset_key_of(path + ".html"),
                                    asset_key_of(path + "/index.html"),
                                    asset_key_of("index.html")};
  for (const std::string& key : candidates) {
    auto body = table.read(key);
    if (!body) continue;  // absent, or a stream that does not decode
    AssetResponse response;
    // The type is derived from the requested path, not from the key that was found, so the
    // extension that counts is the one in the request.
    response.mime_type = content_type_of(media_type_for(path, *body));
    response.body = std::move(*body);
    response.header_value = std::string(origin);
    response.key = key;
    return response;
  }
  // Reached only when the start page cannot be read either.
  return std::nullopt;
}

}  // namespace velmor
