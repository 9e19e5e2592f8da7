#pragma once
// Ownership of GObject references for the GTK backend.

#include <glib-object.h>

#include <utility>

namespace velmor::shell {

/// Owns one reference of a GObject.
template <typename T>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* adopted) : p_(adopted) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GRef& operator=(GRef&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~GRef() { reset(); }
  static GRef ref(T* p) {
    if (p) g_object_ref(p);
    return GRef(p);
  }
  void reset() {
    if (p_) g_object_unref(p_);
    p_ = nullptr;
  }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace velmor::shell
