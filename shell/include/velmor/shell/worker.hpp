#pragma once
// Work of a request that runs off the main thread.

#include <string>
#include <thread>
#include <utility>

#include "velmor/shell/invoke.hpp"

namespace velmor::shell {

/// Runs `work(responder)` on a thread of its own. Whatever it throws answers
/// the request (reject_current_exception) instead of ending the program.
template <typename Work>
void run_on_worker(Responder responder, std::string what, Work work) {
  std::thread([r = std::move(responder), what = std::move(what), work = std::move(work)]() mutable {
    try {
      work(r);
    } catch (...) {
      reject_current_exception(r, what);
    }
  }).detach();
}

}  // namespace velmor::shell
