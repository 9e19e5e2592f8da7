// Build-time generator of the embedded asset table.
//
//   velmor-assetgen table DIR OUT.cpp [--namespace NS] [--function NAME]
//                   [--seed HEX] [--quality Q] [--depfile FILE]
//   velmor-assetgen bytes FILE OUT.cpp --namespace NS --function NAME
//
// "table" compresses every regular file below DIR with Brotli, decodes each
// stream again and compares it with the original (a build must never embed a
// stream that does not round-trip), builds the perfect-hash index, and writes
// the entries in index order with the sorted SHA-256 digests of the scripts.
// "bytes" embeds one file as it is (the window icon).
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmor/phf.hpp"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint64_t kDefaultSeed = 0xddf9d5f325be6450ULL;
constexpr int kDefaultQuality = 11;
constexpr std::size_t kLiteralLineChars = 120;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Always rewritten: the build runs the generator only when an input changed,
// and an output left older than its inputs would make every build run it again.
void write_output(const fs::path& path, const std::string& text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) fail("cannot write " + partial.string());
  }
  // A build stopped half-way must not leave a truncated table behind.
  fs::rename(partial, path);
}

Bytes brotli_compress(const Bytes& plain, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  Bytes out(size);
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             plain.data(), &size, out.data()))
    fail("brotli compression failed");
  out.resize(size);
  return out;
}

bool brotli_round_trips(const Bytes& stream, const Bytes& plain) {
  Bytes out(plain.size());
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, out.data()) !=
      BROTLI_DECODER_RESULT_SUCCESS)
    return false;
  return size == plain.size() && out == plain;
}

std::string base64(const std::uint8_t* data, std::size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < n; i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
    if (i + 1 < n) v |= static_cast<std::uint32_t>(data[i + 1]) << 8;
    if (i + 2 < n) v |= data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::string sha256_digest_text(const Bytes& plain) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(plain.data(), plain.size(), md, &len, EVP_sha256(), nullptr))
    fail("SHA-256 failed");
  return "'sha256-" + base64(md, len) + "'";
}

// C++ string literal of arbitrary bytes; octal escapes are always three
// digits, so a following digit can never extend them.
void append_literal(std::ostringstream& out, const Bytes& bytes) {
  std::size_t line = 0;
  out << "    \"";
  for (std::uint8_t b : bytes) {
    if (line >= kLiteralLineChars) {
      out << "\"\n    \"";
      line = 0;
    }
    if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\' && b != '?') {
      out << static_cast<char>(b);
      ++line;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out << buf;
      line += 4;
    }
  }
  out << "\"";
}

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out += buf;
    }
  }
  return out + "\"";
}

struct Options {
  std::string mode;
  fs::path input;
  fs::path output;
  std::string ns = "velmor";
  std::string function = "embedded_assets";
  std::uint64_t seed = kDefaultSeed;
  int quality = kDefaultQuality;
  fs::path depfile;
};

Options parse_args(int argc, char** argv) {
  if (argc < 4) fail("usage: velmor-assetgen table|bytes INPUT OUT.cpp [options]");
  Options o;
  o.mode = argv[1];
  o.input = argv[2];
  o.output = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) fail("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--namespace") o.ns = value;
    else if (arg == "--function") o.function = value;
    else if (arg == "--seed") o.seed = std::stoull(value, nullptr, 16);
    else if (arg == "--quality") o.quality = std::stoi(value);
    else if (arg == "--depfile") o.depfile = value;
    else fail("unknown option " + arg);
  }
  if (o.mode != "table" && o.mode != "bytes") fail("unknown mode " + o.mode);
  if (o.quality < BROTLI_MIN_QUALITY || o.quality > BROTLI_MAX_QUALITY)
    fail("quality must be 0..11");
  return o;
}

struct Asset {
  std::string key;
  fs::path source;
  Bytes plain;
  Bytes stored;
};

std::string escape_dep(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == ':' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

int generate_table(const Options& o) {
  if (!fs::is_directory(o.input)) fail("not a folder: " + o.input.string());
  std::vector<Asset> assets;
  std::vector<fs::path> folders{o.input};
  for (const auto& item : fs::recursive_directory_iterator(o.input)) {
    if (item.is_directory()) folders.push_back(item.path());
    if (!item.is_regular_file()) continue;
    Asset a;
    a.source = item.path();
    a.key = "/" + fs::relative(item.path(), o.input).generic_string();
    assets.push_back(std::move(a));
  }
  std::sort(assets.begin(), assets.end(),
            [](const Asset& a, const Asset& b) { return a.key < b.key; });
  if (std::none_of(assets.begin(), assets.end(),
                   [](const Asset& a) { return a.key == "/index.html"; }))
    fail(o.input.string() + " has no index.html; every unknown path is answered with it");

  std::vector<std::future<void>> jobs;
  for (Asset& a : assets) {
    jobs.push_back(std::async(std::launch::async, [&a, &o] {
      a.plain = read_file(a.source);
      a.stored = brotli_compress(a.plain, o.quality);
      if (!brotli_round_trips(a.stored, a.plain))
        fail("compressed " + a.key + " does not decode to its own bytes");
    }));
  }
  for (auto& job : jobs) job.get();

  std::vector<std::string_view> keys;
  for (const Asset& a : assets) keys.push_back(a.key);
  const velmor::PhfIndex index = velmor::phf_generate(keys, o.seed);
  for (std::size_t pos = 0; pos < keys.size(); ++pos) {
    const auto found = velmor::phf_position(velmor::phf_hash(index.seed, keys[index.order[pos]]),
                                            index.displacements, keys.size());
    if (found != pos) fail("perfect-hash index does not reach " + std::string(keys[pos]));
  }

  std::vector<std::string> digests;
  for (const Asset& a : assets)
    if (a.key.size() > 3 && a.key.ends_with(".js")) digests.push_back(sha256_digest_text(a.plain));
  std::sort(digests.begin(), digests.end());

  std::ostringstream out;
  out << "// Generated by velmor-assetgen from " << o.input.filename().string()
      << "; do not edit.\n"
      << "#include \"velmor/assets.hpp\"\n\nnamespace " << o.ns << " {\nnamespace {\n\n";
  std::size_t plain_total = 0, stored_total = 0;
  for (std::size_t pos = 0; pos < index.order.size(); ++pos) {
    const Asset& a = assets[index.order[pos]];
    plain_total += a.plain.size();
    stored_total += a.stored.size();
    out << "// " << a.key << ": " << a.stored.size() << " of " << a.plain.size() << " bytes\n"
        << "const char kData" << pos << "[] =\n";
    append_literal(out, a.stored);
    out << ";\n\n";
  }
  out << "const velmor::AssetEntry kEntries[] = {\n";
  for (std::size_t pos = 0; pos < index.order.size(); ++pos) {
    const Asset& a = assets[index.order[pos]];
    out << "    {" << cpp_string(a.key) << ", reinterpret_cast<const std::uint8_t*>(kData"
        << pos << "), " << a.stored.size() << "},\n";
  }
  out << "};\n\nconst velmor::PhfDisplacement kDisplacements[] = {\n";
  for (auto [d1, d2] : index.displacements) out << "    {" << d1 << "u, " << d2 << "u},\n";
  out << "};\n\n";
  if (digests.empty()) {
    out << "const std::span<const std::string_view> kScriptDigests{};\n\n";
  } else {
    out << "const std::string_view kScriptDigestArray[] = {\n";
    for (const auto& d : digests) out << "    " << cpp_string(d) << ",\n";
    out << "};\nconst std::span<const std::string_view> kScriptDigests{kScriptDigestArray};\n\n";
  }
  char seed_text[32];
  std::snprintf(seed_text, sizeof seed_text, "0x%016llxULL",
                static_cast<unsigned long long>(index.seed));
  out << "}  // namespace\n\nconst velmor::AssetTable& " << o.function << "() {\n"
      << "  static const velmor::AssetTable table{kEntries, " << seed_text
      << ", kDisplacements, kScriptDigests};\n  return table;\n}\n\n}  // namespace " << o.ns
      << "\n";
  write_output(o.output, out.str());

  if (!o.depfile.empty()) {
    std::string dep = escape_dep(o.output.string()) + ":";
    for (const auto& f : folders) dep += " \\\n  " + escape_dep(f.string());
    for (const Asset& a : assets) dep += " \\\n  " + escape_dep(a.source.string());
    write_output(o.depfile, dep + "\n");
  }
  std::cout << "asset table: " << assets.size() << " files, " << stored_total << " of "
            << plain_total << " bytes, seed " << seed_text << "\n";
  return 0;
}

int generate_bytes(const Options& o) {
  const Bytes bytes = read_file(o.input);
  std::ostringstream out;
  out << "// Generated by velmor-assetgen from " << o.input.filename().string()
      << "; do not edit.\n#include <cstdint>\n#include <span>\n\nnamespace " << o.ns
      << " {\nnamespace {\nconst char kBytes[] =\n";
  append_literal(out, bytes);
  out << ";\n}  // namespace\n\nstd::span<const std::uint8_t> " << o.function << "() {\n"
      << "  return {reinterpret_cast<const std::uint8_t*>(kBytes), " << bytes.size()
      << "};\n}\n\n}  // namespace " << o.ns << "\n";
  write_output(o.output, out.str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse_args(argc, argv);
    return o.mode == "table" ? generate_table(o) : generate_bytes(o);
  } catch (const std::exception& e) {
    std::cerr << "velmor-assetgen: " << e.what() << "\n";
    return 1;
  }
}
