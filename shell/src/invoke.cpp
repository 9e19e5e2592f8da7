/*
 * Turns page requests into command calls and makes sure an accepted call gets one answer.
 * CommandBridge::handle checks the invoke key, the method, the command name and the caller's
 * permission, then parses the arguments and dispatches to a registered handler or the host. The
 * Responder owns the reply sink and travels inside the Invocation; its first answer uses up the
 * sink, and a Responder destroyed with its sink unused sends a rejection.
 */
#include <iostream>
#include <random>
#include <new>
#include <stdexcept>

#include "velmor/shell/invoke.hpp"
#include "velmor/shell/system.hpp"
#include "velmor/base/text.hpp"

namespace velmor::shell {

namespace {
constexpr std::string_view kServicePrefix = "plugin:";
// Long enough to identify the call in a diagnostic, short enough that a page
// cannot flood the log through the command name.
constexpr size_t kMaxLoggedNameBytes = 120;

// The numeric values of ErrorKind are themselves the status codes, so renumbering them changes
// what the page receives.
struct AnswerStatus {
  int operator()(const Answer::Value&) const { return 200; }
  int operator()(const Answer::Raw&) const { return 200; }
  int operator()(const Answer::Error& e) const { return static_cast<int>(e.kind); }
};

std::string json_kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "an unknown value";
  }
}
}  // namespace

int Answer::status() const { return std::visit(AnswerStatus{}, body); }

std::string Answer::content_type() const {
  if (std::holds_alternative<Value>(body)) return "application/json";
  if (std::holds_alternative<Raw>(body)) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

// A temporary Answer gives up its raw buffer without a copy; values and errors are built by the
// const overload.
Bytes Answer::payload() && {
  if (auto* r = std::get_if<Raw>(&body)) return std::move(r->bytes);
  return static_cast<const Answer&>(*this).payload();
}

Bytes Answer::payload() const& {
  if (const auto* v = std::get_if<Value>(&body)) {
    // With the replace handler, invalid UTF-8 inside a string becomes a replacement character; the
    // default handler would throw here.
    const std::string text = v->value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return Bytes(text.begin(), text.end());
  }
  if (const auto* r = std::get_if<Raw>(&body)) return r->bytes;
  const auto& e = std::get<Error>(body);
  return Bytes(e.text.begin(), e.text.end());
}

Responder::Responder(std::string command, std::unique_ptr<ReplySink> sink)
    : command_(std::move(command)), sink_(std::move(sink)) {}

Responder::Responder(Responder&& o) noexcept
    : command_(std::move(o.command_)), sink_(std::move(o.sink_)) {}

// Overwriting a Responder that still holds a sink answers its old call first. The self-check keeps
// an assignment to itself from rejecting its own pending call.
Responder& Responder::operator=(Responder&& o) noexcept {
  if (this != &o) {
    if (sink_) reject("Command " + command_ + " gave no answer");
    command_ = std::move(o.command_);
    sink_ = std::move(o.sink_);
  }
  return *this;
}

// Moving leaves the source without a sink, so only the last holder can send this.
Responder::~Responder() {
  if (sink_) reject("Command " + command_ + " gave no answer");
}

void Responder::send(Answer answer) {
  if (!sink_) return;  // a second answer is ignored: the first one stands
  // The sink is taken out first, so the Responder already counts as answered while send runs, even
  // if that throws.
  auto sink = std::move(sink_);
  sink->send(std::move(answer));
}

void Responder::resolve(Json value) { send(Answer{Answer::Value{std::move(value)}}); }
void Responder::resolve_bytes(Bytes bytes) { send(Answer{Answer::Raw{std::move(bytes)}}); }
void Responder::reject(std::string text, ErrorKind kind) {
  // The text may carry bytes from exceptions or requests, and it is sent labelled as UTF-8.
  send(Answer{Answer::Error{to_valid_utf8(text), kind}});
}

// Call this only from within a catch block: the bare throw ends the program when no exception is
// being handled. With what "save" and an exception saying "disk full", the answer is "save: disk
// full".
void reject_current_exception(Responder& responder, const std::string& what) {
  std::string reason;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    reason = "not enough memory";
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "an unexpected failure";
  }
  responder.reject(what.empty() ? reason : what + ": " + reason);
}

// Names match without regard to case, and the first of several equal headers wins.
std::optional<std::string> PageRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

// An empty result means the rejection has already been sent, so the caller just returns. For
// {"value": 5} the message ends with "expected a string, found a number".
std::optional<std::string> required_string_arg(Invocation& inv, std::string_view key) {
  const auto it = inv.args.find(key);
  if (it == inv.args.end()) {
    inv.responder.reject("command " + inv.command + " missing required key " + std::string(key));
    return std::nullopt;
  }
  if (!it->is_string()) {
    inv.responder.reject("invalid args `" + std::string(key) + "` for command `" + inv.command +
                         "`: expected a string, found " + json_kind(*it));
    return std::nullopt;
  }
  return it->get<std::string>();
}

CommandBridge::CommandBridge(std::string invoke_key, std::shared_ptr<const CommandAuthority> authority)
    : key_(std::move(invoke_key)), authority_(std::move(authority)) {
  // handle reads a missing key header as an empty string, which an empty key would match.
  if (key_.empty()) throw std::invalid_argument("the invoke key must not be empty");
  if (!authority_) throw std::invalid_argument("the command bridge needs a command authority");
}

// A repeated name replaces the earlier handler. handle looks here only for names starting with
// "plugin:"; other names go to the host dispatcher.
void CommandBridge::add_command(std::string name, CommandHandler handler) {
  commands_[std::move(name)] = std::move(handler);
}

std::vector<std::string> CommandBridge::command_names() const {
  std::vector<std::string> names;
  for (const auto& [name, handler] : commands_) names.push_back(name);
  return names;
}

void CommandBridge::set_host_dispatcher(HostDispatcher dispatcher) { host_ = std::move(dispatcher); }

bool CommandBridge::is_invoke_path(std::string_view path) {
  return path.substr(0, kInvokePathPrefix.size()) == kInvokePathPrefix;
}

void CommandBridge::handle(PageRequest req, std::unique_ptr<ReplySink> sink) const {
  // The prefix is cut by length, not checked, so callers test is_invoke_path first. The min keeps
  // substr from throwing on a shorter path.
  const std::string command =
      to_valid_utf8(percent_decode(std::string_view(req.path).substr(
          std::min(req.path.size(), kInvokePathPrefix.size()))));

  // Compared in full whatever the lengths, so the time taken tells nothing
  // about how much of a guessed key was right.
  const std::string given = req.header(kInvokeKeyHeader).value_or("");
  // A length mismatch alone makes diff nonzero. With key "abcd" and given "abcdX" the loop finds
  // no difference, yet the call is still dropped.
  unsigned diff = given.size() == key_.size() ? 0u : 1u;
  for (size_t i = 0; i < key_.size(); ++i) {
    diff |= static_cast<unsigned char>(key_[i]) ^
            static_cast<unsigned char>(i < given.size() ? given[i] : 0);
  }
  if (diff != 0) {
    std::cerr << "velmor: dropped a call of \"" << command.substr(0, kMaxLoggedNameBytes)
              << "\" from " << to_valid_utf8(req.origin).substr(0, kMaxLoggedNameBytes)
              << ": wrong invoke key\n";
    // This happens before a Responder exists, so no Answer is sent.
    sink->drop();
    return;
  }

  Responder responder(command, std::move(sink));
  if (req.method != "POST") {
    responder.reject("invoke requests must use POST");
    return;
  }
  if (command.empty()) {
    responder.reject("the request names no command");
    return;
  }

  const bool local = req.origin == kAppOrigin;
  const bool service = command.rfind(kServicePrefix, 0) == 0;
  // Service commands are checked for every origin, host commands only for foreign ones. From the
  // app's own origin, "plugin:app|name" asks the authority and "save" does not.
  if (service || !local) {
    if (auto refusal = authority_->refuse(command, req.window_label, req.origin)) {
      responder.reject(std::move(*refusal), ErrorKind::Refused);
      return;
    }
  }

  // The arguments start as an empty object, so handlers can search them even when the request has
  // no body. From here on, answers must go through inv.responder.
  Invocation inv{command, Json::object(), {}, req.window_label, std::move(responder)};
  try {
    // With the arguments header present, the body is passed on as raw bytes, even when empty;
    // otherwise the body itself is the JSON arguments.
    if (const auto raw_args = req.header(kArgsHeader)) {
      inv.args = Json::parse(percent_decode(*raw_args));
      inv.body = std::move(req.body);
      inv.has_raw_body = true;
    } else if (!req.body.empty()) {
      inv.args = Json::parse(req.body.begin(), req.body.end());
    }
  } catch (const Json::exception& e) {
    inv.responder.reject("invalid args for command " + command + ": " + e.what());
    return;
  }
  // A literal null counts as no arguments, while [1] or 5 is rejected below.
  if (inv.args.is_null()) inv.args = Json::object();
  if (!inv.args.is_object()) {
    inv.responder.reject("invalid args for command " + command + ": expected a JSON object");
    return;
  }

  try {
    if (service) {
      const auto it = commands_.find(command);
      if (it != commands_.end()) {
        // The handler may have moved the responder out to answer later, so returning without an
        // answer is allowed.
        it->second(inv);
        return;
      }
    } else if (host_ && host_(inv)) {
      return;
    }
  } catch (const std::exception& e) {
    // A handler that throws still owes the page its one answer.
    inv.responder.reject(e.what());
    return;
  }
  // Reached when no handler has the name or the host returned false. If the host answered anyway,
  // this second answer is ignored.
  inv.responder.reject(not_found_text(command), ErrorKind::NotFound);
}

// Turns 32 random bytes into 64 hex digits, high half first, so 0xAF becomes "af". A failing
// random source throws, so no predictable key is ever returned.
std::string make_invoke_key() {
  unsigned char raw[32];
  if (!system_random_bytes(raw, sizeof raw)) {
    throw std::runtime_error("cannot read the system's random source for the invoke key");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : raw) {
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  return key;
}

}  // namespace velmor::shell
