#pragma once
// A request's body as the webview hands it to the host's scheme handler.

#include <optional>

#include "velmor/shell/invoke.hpp"

typedef struct _GInputStream GInputStream;

namespace velmor::shell {

/// Reads `stream` to its end; no stream is an empty body. Answers nothing when the stream fails:
/// a body cut short must not reach a command (a write would store what was read of it).
std::optional<Bytes> read_request_body(GInputStream* stream);

}  // namespace velmor::shell
