#include "velmor/shell/request_body.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace velmor::shell {

// The engine's stream of a body cannot tell its size: it is read in large steps into pieces that
// are not cleared first, and the pieces are put together once.
std::optional<Bytes> read_request_body(GInputStream* stream) {
  constexpr std::size_t kStep = std::size_t{4} << 20;
  if (!stream) return Bytes{};
  std::vector<std::pair<std::unique_ptr<guint8[]>, std::size_t>> pieces;
  std::size_t total = 0;
  for (;;) {
    // Small bodies (most commands' arguments) take a small piece; large ones the full step.
    const std::size_t room = pieces.empty() ? std::size_t{16384} : kStep;
    std::unique_ptr<guint8[]> piece(new guint8[room]);
    std::size_t filled = 0;
    gssize n = 0;
    while (filled < room && (n = g_input_stream_read(stream, piece.get() + filled, room - filled, nullptr, nullptr)) > 0) {
      filled += static_cast<std::size_t>(n);
    }
    total += filled;
    if (filled > 0) pieces.emplace_back(std::move(piece), filled);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
  }
  Bytes out;
  out.reserve(total);
  for (const auto& [piece, size] : pieces) out.insert(out.end(), piece.get(), piece.get() + size);
  return out;
}

}  // namespace velmor::shell
