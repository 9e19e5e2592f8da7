#pragma once
// The update service's one way out: an HTTPS GET whose body arrives in
// pieces. Certificates are always checked; a test build may trust one more
// authority.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velmor::shell {

struct HttpGet {
  std::string url;
  std::string accept;
  std::string user_agent;
  /// Bounds the whole request; none waits as long as data keeps coming.
  std::optional<std::chrono::milliseconds> timeout;
  /// Ends the request when no data has come for this long (from the start,
  /// or since the last data); none waits for ever.
  std::optional<std::chrono::milliseconds> stall_timeout;
  /// Refuse plain http, also after a redirect.
  bool https_only = true;
};

/// The status line and what the body will be, before any of it.
struct HttpHead {
  long status = 0;
  std::string reason;  ///< the reason phrase ("Not Found"), empty when none came
  std::optional<std::uint64_t> content_length;
};

/// Called once before the body; answering false ends the request there.
using HttpHeadHandler = std::function<bool(const HttpHead&)>;
/// Called for every received piece of the body, in order.
using HttpChunkHandler = std::function<void(std::span<const std::uint8_t>)>;

struct HttpResult {
  std::string error;  ///< the request failed: no connection, time-out, stall, TLS
  HttpHead head;
};

/// The error of a request that ended because no data came for `stall`.
std::string stalled_error(std::chrono::milliseconds stall);

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// Blocks until the request has ended; call it off the main thread.
  virtual HttpResult get(const HttpGet& request, const HttpHeadHandler& on_head,
                         const HttpChunkHandler& on_chunk) = 0;
};

/// libcurl over the system's certificate authorities, plus the PEM
/// authorities in `extra_ca_file` when one is given.
std::shared_ptr<HttpClient> make_curl_http_client(std::string extra_ca_file = {});

/// The standard reason phrase of a status ("Not Found"), for answers that
/// carry none (HTTP/2).
std::string standard_reason_phrase(long status);

}  // namespace velmor::shell
