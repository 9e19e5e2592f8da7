#pragma once
// The page-to-host command channel, free of any platform type so it can be
// driven by tests without a display.
//
// Wire form (spoken by web/desktop/host-service.ts):
//   POST velmor://localhost/__velmor/invoke/<percent-encoded command name>
//   X-Velmor-Invoke-Key: <the launch's key>
//   body: the JSON object of arguments (Content-Type: application/json), or
//         raw bytes with the JSON arguments percent-encoded in X-Velmor-Args.
// Answers: 200 application/json (a value), 200 application/octet-stream
// (bytes), or an error text (text/plain) with 400, 403 (refused) or 404
// (unknown command). A request with a wrong key gets no answer at all.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmor::shell {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::string_view kScheme = "velmor";
inline constexpr std::string_view kAppOrigin = "velmor://localhost";
inline constexpr std::string_view kInvokePathPrefix = "/__velmor/invoke/";
inline constexpr std::string_view kInvokeKeyHeader = "X-Velmor-Invoke-Key";
inline constexpr std::string_view kArgsHeader = "X-Velmor-Args";

/// HTTP status of an error answer; the page sees only the text.
enum class ErrorKind { Failed = 400, Refused = 403, NotFound = 404 };

/// One answer to the page.
struct Answer {
  struct Value { Json value; };
  struct Raw { Bytes bytes; };
  struct Error { std::string text; ErrorKind kind = ErrorKind::Failed; };
  std::variant<Value, Raw, Error> body;

  int status() const;
  std::string content_type() const;
  /// The body's bytes; taken from an answer that is going away, raw bytes are moved, not copied
  /// (a file's contents can be large).
  Bytes payload() const&;
  Bytes payload() &&;
};

/// Where an answer goes. The backend implements it over the webview request;
/// tests record it. `drop` leaves the request unanswered for good.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void send(Answer answer) = 0;
  virtual void drop() = 0;
};

/// A one-shot handle on the answer to one request. Move-only. If it is
/// destroyed unanswered, the page still gets an error, so no call can hang
/// on a handler that forgot to answer.
class Responder {
 public:
  Responder(std::string command, std::unique_ptr<ReplySink> sink);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(Json value);
  void resolve_bytes(Bytes bytes);
  void reject(std::string text, ErrorKind kind = ErrorKind::Failed);
  bool answered() const { return !sink_; }
  const std::string& command() const { return command_; }

 private:
  void send(Answer answer);
  std::string command_;
  std::unique_ptr<ReplySink> sink_;
};

/// Answers a request whose work has thrown, in a catch block: `what` (when
/// given), ": " and the exception's text, "not enough memory" for a failed
/// allocation. A request already answered keeps its answer.
void reject_current_exception(Responder& responder, const std::string& what);

/// A request as the webview hands it over.
struct PageRequest {
  std::string method;
  std::string path;  ///< the URI's path, still percent-encoded
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
  std::string origin;        ///< the requesting document's origin
  std::string window_label;  ///< label of the window whose webview sent it

  std::optional<std::string> header(std::string_view name) const;
};

/// A parsed, authorised command call handed to a handler.
struct Invocation {
  std::string command;
  Json args = Json::object();
  Bytes body;  ///< raw bytes when the page sent them, else empty
  std::string window_label;
  Responder responder;
  /// Whether the page sent raw bytes (possibly none) beside the arguments.
  bool has_raw_body = false;
};

/// Runs a command; it must answer through `inv.responder` (now or later).
using CommandHandler = std::function<void(Invocation& inv)>;

/// The host's dispatcher for names that are not shell service commands.
/// Returns false (leaving the responder untouched) when it does not know the
/// name.
using HostDispatcher = std::function<bool(Invocation& inv)>;

/// Decides whether a command may run. Returns the refusal text, or nothing.
class CommandAuthority {
 public:
  virtual ~CommandAuthority() = default;
  virtual std::optional<std::string> refuse(std::string_view command, std::string_view window_label,
                                            std::string_view origin) const = 0;
};

/// Text of the answer to a name no handler knows.
std::string not_found_text(std::string_view command);

/// Reads a required string argument; on failure answers the argument error
/// and returns nothing.
std::optional<std::string> required_string_arg(Invocation& inv, std::string_view key);

/// The invoke channel: key check, origin test, permission table, dispatch.
class CommandBridge {
 public:
  CommandBridge(std::string invoke_key, std::shared_ptr<const CommandAuthority> authority);

  /// Registers a shell service command under its full name
  /// ("plugin:<service>|<command>").
  void add_command(std::string name, CommandHandler handler);
  /// The full names of the registered commands, in byte order.
  std::vector<std::string> command_names() const;
  void set_host_dispatcher(HostDispatcher dispatcher);

  /// True when `path` addresses the invoke channel.
  static bool is_invoke_path(std::string_view path);

  /// Handles one request; `sink` gets exactly one answer, or is dropped when
  /// the key is wrong.
  void handle(PageRequest request, std::unique_ptr<ReplySink> sink) const;

  const std::string& invoke_key() const { return key_; }

 private:
  std::string key_;
  std::shared_ptr<const CommandAuthority> authority_;
  std::map<std::string, CommandHandler, std::less<>> commands_;
  HostDispatcher host_;
};

/// A fresh random invoke key: 32 bytes from the system's generator as hex.
std::string make_invoke_key();

}  // namespace velmor::shell
