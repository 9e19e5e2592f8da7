/*
 * Makes real keys and signatures with the minisign program and checks that the update verifier
 * accepts them and refuses altered ones with the expected text. The suite's set-up creates two key
 * pairs and one package in a shared folder; tests then sign that package, edit the signature text
 * where they want a fault, and hand it to the verifier in Base64. A result of none means accepted.
 * Both minisign and openssl must be on the PATH.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "velmor/base64.hpp"
#include "velmor/minisign.hpp"

namespace {

namespace fs = std::filesystem;
using velmor_test::read_file;
using velmor_test::run_program;
using velmor_test::write_file;

constexpr const char* kVerificationFailed = "The signature verification failed";

// Keys and signatures come from minisign itself, made afresh for the run.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new velmor_test::TempDir;
    // -W leaves the secret keys without a password, so that signing does not stop to ask for one.
    // Key a is the one verify() checks against; key b exists to sign with a key that does not
    // match.
    for (const char* name : {"a", "b"})
      ASSERT_TRUE(run_program({"minisign", "-G", "-W", "-p", path(std::string(name) + ".pub"), "-s",
                               path(std::string(name) + ".sec")}));
    package_ = "MZ" + std::string(5000, '\x90') + "update body";
    write_file(dir_->path() / "pkg.exe", package_);
  }
  static void TearDownTestSuite() { delete dir_; }

  static std::string path(const std::string& name) { return (dir_->path() / name).string(); }
  // The -A option keeps the Base64 on one line, because the strict decoder refuses a line break.
  // If openssl fails, the test is marked as failed and the caller goes on with an empty text.
  static std::string encode(const std::string& bytes) {
    write_file(dir_->path() / "plain", bytes);
    auto text = run_program({"openssl", "base64", "-A", "-in", path("plain")});
    EXPECT_TRUE(text);
    return text ? *text : std::string();
  }
  static std::string public_key(const char* key = "a") { return encode(read_file(path(std::string(key) + ".pub"))); }
  /// The signature file of pkg.exe made with `extra` options.
  static std::string signature_file(std::vector<std::string> extra, const char* key = "a") {
    // Each call signs into the same pkg.minisig and overwrites the last one, so the text is
    // returned and not the path.
    std::vector<std::string> argv = {"minisign", "-S", "-s", path(std::string(key) + ".sec"), "-m", path("pkg.exe"),
                                     "-x", path("pkg.minisig")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    EXPECT_TRUE(run_program(argv));
    return read_file(path("pkg.minisig"));
  }
  // Text after the last line break is dropped, so join(lines(f)) gives f back only when f ends
  // with one.
  static std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    for (std::size_t start = 0, end; (end = file.find('\n', start)) != std::string::npos; start = end + 1)
      out.push_back(file.substr(start, end - start));
    return out;
  }
  static std::string join(const std::vector<std::string>& ls) {
    std::string out;
    for (const auto& l : ls) out += l + "\n";
    return out;
  }
  static std::optional<std::string> verify(const std::string& sig_file, const std::string& announced = "1.4.0",
                                           const std::string& package = package_) {
    const std::vector<std::uint8_t> bytes(package.begin(), package.end());
    return velmor::verify_update_package(public_key(), encode(sig_file), bytes, announced);
  }

  static inline velmor_test::TempDir* dir_ = nullptr;
  static inline std::string package_;
};

TEST_F(Minisign, BothSignatureKindsVerify) {
  const auto prehashed = signature_file({"-t", "timestamp:1\tversion:1.4.0\tfile:pkg.exe"});
  EXPECT_EQ(verify(prehashed), std::nullopt);
  EXPECT_EQ(verify(prehashed, "v1.4.0"), std::nullopt);

  const auto legacy = signature_file({"-l", "-t", "version:1.4.0"});
  EXPECT_FALSE(velmor::parse_minisign_signature(encode(legacy)).value->prehashed);
  EXPECT_EQ(verify(legacy), std::nullopt);

  // minisign's own trusted comment names no version: accepted for any.
  EXPECT_EQ(verify(signature_file({})), std::nullopt);

  const auto sig = velmor::parse_minisign_signature(encode(prehashed));
  ASSERT_TRUE(sig.ok()) << sig.error;
  EXPECT_TRUE(sig.value->prehashed);
  EXPECT_EQ(sig.value->trusted_comment, "timestamp:1\tversion:1.4.0\tfile:pkg.exe");
  EXPECT_EQ(velmor::signed_version(sig.value->trusted_comment), "1.4.0");
  // Field names must match whole, so versions:2 is passed over; the empty value after version:
  // still counts as a value and not as none.
  EXPECT_EQ(velmor::signed_version("file:x\tversions:2\tversion:"), "");
  // Only a tab separates fields: after a space, version:2 belongs to the value of file.
  EXPECT_EQ(velmor::signed_version("file:x version:2"), std::nullopt);
}

TEST_F(Minisign, RefusesWhatWasNotSignedSo) {
  const auto prehashed = signature_file({"-t", "version:1.4.0"});
  const auto legacy = signature_file({"-l", "-t", "version:1.4.0"});

  for (const auto& sig : {prehashed, legacy}) {
    std::string flipped = package_;
    flipped[100] ^= 1;
    EXPECT_EQ(verify(sig, "1.4.0", flipped), kVerificationFailed);

    auto ls = lines(sig);
    // The announced version changes together with the comment, so the version comparison would
    // pass and only the signature over the trusted comment can refuse it.
    ls[2] = "trusted comment: version:1.4.1";
    EXPECT_EQ(verify(join(ls), "1.4.1"), kVerificationFailed);
  }

  const auto other = signature_file({"-t", "version:1.4.0"}, "b");
  EXPECT_EQ(verify(other), "The signature was created with a different key than the one provided");

  const std::string mismatch = verify(signature_file({"-t", "version:1.3.2"}), "1.3.3").value_or("");
  EXPECT_EQ(mismatch,
            "The update was signed for version 1.3.2 but the update endpoint announced version 1.3.3. The endpoint "
            "response may have been tampered with to force installing a different release.");
  // Without its first letter the word is found as Signature and as signature. A version mismatch
  // must not read like a signature failure.
  EXPECT_EQ(mismatch.find("ignature"), std::string::npos);
  // A signed version that is no semantic version is compared as text.
  EXPECT_TRUE(verify(signature_file({"-t", "version:nightly"}), "1.4.0").has_value());
  EXPECT_EQ(verify(signature_file({"-t", "version:nightly"}), "nightly"), std::nullopt);
}

TEST_F(Minisign, MalformedSignatureFiles) {
  const auto good = lines(signature_file({"-t", "version:1.4.0"}));
  auto with_line = [&](std::size_t i, std::string text) {
    auto ls = good;
    ls[i] = std::move(text);
    return join(ls);
  };
  const auto raw = velmor::decode_base64(good[1]);
  ASSERT_TRUE(raw.ok());
  std::string other_algorithm(raw.value->begin(), raw.value->end());
  // Only the second algorithm byte changes; the length stays right, so the refusal must come from
  // the algorithm check.
  other_algorithm[1] = 'x';

  // The cut lengths decide which check answers: 40 symbols are ten whole groups and decode to 30
  // bytes, too few for the 64 of a signature, while 41 leave one symbol over and the decoder
  // itself refuses them. 96 symbols give 72 bytes, two short of the 74 that line holds. The
  // asterisk is character 42 at offset 0.
  const std::pair<std::string, const char*> cases[] = {
      {join({good[0], good[1], good[2]}), "Invalid encoding in minisign data"},
      {with_line(3, good[3].substr(0, 40)), "Invalid encoding in minisign data"},
      {with_line(3, good[3].substr(0, 41)), "Invalid input length: 41"},
      {with_line(1, good[1].substr(0, 96)), "Invalid encoding in minisign data"},
      {with_line(2, "comment: version:1.4.0"), "Invalid encoding in minisign data"},
      {with_line(1, encode(other_algorithm)), "This signature algorithm is not supported by this implementation"},
      {with_line(1, "*" + good[1].substr(1)), "Invalid symbol 42, offset 0."},
  };
  for (const auto& [file, error] : cases) EXPECT_EQ(verify(file), error) << file;

  // The feed's text itself must be Base64.
  const std::vector<std::uint8_t> bytes(package_.begin(), package_.end());
  EXPECT_EQ(velmor::verify_update_package(public_key(), "not base64!", bytes, "1.4.0"), "Invalid symbol 32, offset 3.");
  // Lines may end in CR LF.
  std::string crlf;
  // The trusted comment was signed without the carriage return, so that must be cut off before the
  // signature is checked.
  for (const auto& l : good) crlf += l + "\r\n";
  EXPECT_EQ(verify(crlf), std::nullopt);
}

TEST_F(Minisign, ConfiguredPublicKey) {
  // 152 symbols are 38 groups of four, which hold a key file of 112 to 114 bytes, comment line
  // included.
  EXPECT_EQ(public_key().size(), 152u);
  EXPECT_TRUE(velmor::parse_minisign_public_key(public_key()).ok());
  const auto file = lines(read_file(path("a.pub")));
  const auto raw = velmor::decode_base64(file[1]);
  ASSERT_TRUE(raw.ok());
  std::string other(raw.value->begin(), raw.value->end());
  other[0] = 'R';
  const std::pair<std::string, const char*> cases[] = {
      {file[0] + "\n", "Invalid encoding in minisign data"},
      {file[0] + "\n" + file[1].substr(0, 52) + "\n", "Invalid encoding in minisign data"},
      {file[0] + "\n" + encode(other) + "\n", "This signature algorithm is not supported by this implementation"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(velmor::parse_minisign_public_key(encode(text)).error, error);
  EXPECT_EQ(velmor::parse_minisign_public_key("").error, "Invalid encoding in minisign data");
}

TEST_F(Minisign, TheReleaseScriptSignsWithTheVersionInTheTrustedComment) {
  write_file(dir_->path() / "a.pub.b64", public_key("a"));
  // env sets the variable for the script alone and leaves the test's own environment as it was.
  const auto sign = [](const std::string& version, const char* key) {
    return run_program({"env", "VELMOR_UPDATE_PUBKEY_FILE=" + path("a.pub.b64"), VELMOR_SIGN_RELEASE_SCRIPT,
                        path("pkg.exe"), version, path(std::string(key) + ".sec")});
  };
  auto signature = sign("v1.4.0", "a");
  ASSERT_TRUE(signature);
  // The script's output is already Base64 and skips encode(); its closing line breaks must go, or
  // the decoder would refuse them.
  const std::vector<std::uint8_t> bytes(package_.begin(), package_.end());
  while (!signature->empty() && signature->back() == '\n') signature->pop_back();
  EXPECT_EQ(velmor::verify_update_package(public_key("a"), *signature, bytes, "1.4.0"), std::nullopt);
  // A feed that announces the package as another version is refused.
  const auto refused = velmor::verify_update_package(public_key("a"), *signature, bytes, "1.4.1");
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with("The update was signed for version 1.4.0 but the update endpoint announced version 1.4.1"))
      << *refused;
  EXPECT_FALSE(sign("1.4", "a")) << "not a version";
  EXPECT_FALSE(sign("1.4.0", "b")) << "a key the build does not trust";
}

}  // namespace
