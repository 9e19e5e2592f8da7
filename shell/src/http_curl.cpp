/*
 * Runs blocking HTTP GET requests through libcurl and streams each response to the caller's
 * handlers. For every request, get() keeps one Transfer on its stack and gives its address to the
 * libcurl callbacks, which run inside curl_easy_perform. They collect the header lines, deliver
 * the head once before the first body chunk, and end the transfer on a stall or when the head
 * handler declines the body. The flags they leave behind then decide, ahead of libcurl's own code,
 * what get() returns.
 */
#include <curl/curl.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "velmor/shell/http.hpp"

namespace velmor::shell {
namespace {

struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

using Clock = std::chrono::steady_clock;

// The handlers are borrowed from get()'s arguments. get() fills the fields by position up to
// stall, so their order must match that initializer.
struct Transfer {
  CURL* easy = nullptr;
  const HttpHeadHandler* on_head = nullptr;
  const HttpChunkHandler* on_chunk = nullptr;
  HttpHead head;
  bool head_sent = false;
  bool stopped = false;  ///< the head handler wanted no body
  std::optional<std::chrono::milliseconds> stall;
  // Counting starts at construction, so connecting and waiting for the first header also use up
  // the stall limit.
  Clock::time_point last_data = Clock::now();
  bool stalled = false;
};

// libcurl calls this often while data moves and about once a second while
// none does, so a stall is seen within a second of its limit.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  // Returning 0 lets the transfer go on. A gap exactly as long as the limit already counts as a
  // stall.
  if (!t.stall || Clock::now() - t.last_data < *t.stall) return 0;
  t.stalled = true;
  return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

// Hands the head over at most once and tells whether the body is wanted; later calls only repeat
// that answer. Waiting for the first body chunk means the headers of followed redirects are past,
// so the head describes the final response.
bool send_head(Transfer& t) {
  if (t.head_sent) return !t.stopped;
  t.head_sent = true;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.head.status);
  // libcurl reports -1 for an unknown length, and content_length then stays unset.
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    t.head.content_length = static_cast<std::uint64_t>(length);
  // HTTP/2 and later carry no reason phrase, so a standard one is filled in.
  if (t.head.reason.empty()) t.head.reason = standard_reason_phrase(t.head.status);
  t.stopped = !(*t.on_head)(t.head);
  return !t.stopped;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  t.last_data = Clock::now();
  const std::string_view line(data, size * count);
  // Every response of a redirect chain starts with its status line; the last one counts.
  if (line.starts_with("HTTP/")) {
    // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the reason starts at 13. With no
    // second space the reason stays empty.
    const auto code_end = line.find(' ', line.find(' ') + 1);
    t.head.reason.clear();
    if (code_end != std::string_view::npos) {
      auto reason = line.substr(code_end + 1);
      while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
      t.head.reason = std::string(reason);
    }
  }
  // Any other count would make libcurl abort the transfer.
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  t.last_data = Clock::now();
  // This makes curl_easy_perform fail, but get() checks stopped first and reports no error.
  if (!send_head(t)) return CURL_WRITEFUNC_ERROR;
  (*t.on_chunk)(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), size * count));
  return size * count;
}

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every get() uses a fresh easy handle, so no options or connections carry over between requests.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(std::string extra_ca_file) : extra_ca_file_(std::move(extra_ca_file)) {
    // Global setup runs once per process, however many clients are made, and before the first of
    // them can create a handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  HttpResult get(const HttpGet& request, const HttpHeadHandler& on_head, const HttpChunkHandler& on_chunk) override {
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) return {"the HTTP client could not be started", {}};
    Transfer t{easy.get(), &on_head, &on_chunk, {}, false, false, request.stall_timeout};
    CURL* c = easy.get();
    const char* protocols = request.https_only ? "https" : "http,https";
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // The same list governs redirects, so an https_only request cannot be led to plain http.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    // This limits the whole transfer, even one that keeps moving; stall_timeout limits only the
    // gaps between data.
    if (request.timeout) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    const std::string accept = "Accept: " + request.accept;
    // The list copies the string but must itself live until the transfer ends, so it is freed
    // after curl_easy_perform.
    curl_slist* headers = curl_slist_append(nullptr, accept.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (request.stall_timeout) {
      // libcurl leaves progress callbacks off by default, and on_progress would not be called
      // without this.
      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    }

    // One more authority beside the system's: the system's bundle and the
    // extra file go in together, so neither replaces the other.
    std::string authorities;
    if (!extra_ca_file_.empty()) {
      char* system_bundle = nullptr;
      curl_easy_getinfo(c, CURLINFO_CAINFO, &system_bundle);
      // The newline keeps the last certificate of the bundle apart from the first of the extra
      // file if the bundle does not end with one.
      if (system_bundle) authorities = read_text_file(system_bundle) + "\n";
      authorities += read_text_file(extra_ca_file_);
      // libcurl reads this buffer in place, so authorities is declared outside the block to last
      // through the transfer.
      curl_blob blob{authorities.data(), authorities.size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }

    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    // A declined body and a stall both surface as libcurl errors, so they are told apart before rc
    // is examined.
    if (t.stopped) return {{}, t.head};
    if (t.stalled) return {stalled_error(*t.stall), t.head};
    if (rc != CURLE_OK) return {message[0] ? std::string(message) : std::string(curl_easy_strerror(rc)), t.head};
    // Does nothing if a body chunk already delivered the head.
    send_head(t);  // a response without a body
    return {{}, t.head};
  }

 private:
  std::string extra_ca_file_;
};

}  // namespace

std::shared_ptr<HttpClient> make_curl_http_client(std::string extra_ca_file) {
  return std::make_shared<CurlHttpClient>(std::move(extra_ca_file));
}

// Whole seconds are shown as such: 30000 ms gives "30 s", while 1500 ms stays "1500 ms".
std::string stalled_error(std::chrono::milliseconds stall) {
  const auto ms = stall.count();
  return "the transfer stalled: no data arrived for " +
         (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
}

// A status not listed yields an empty phrase.
std::string standard_reason_phrase(long status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
}

}  // namespace velmor::shell
