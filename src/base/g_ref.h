#pragma once

// For code that links GLib (gobject-2.0): the updater (libsoup) and the shell. Includes no WebKit,
// GTK or cairo header; the shell adds the release of its own types in shell/g_ref.h.

#include <glib-object.h>

#include <utility>

namespace celqor {

// How an owned reference is given back: g_object_unref for GObject types, the type's own free
// function for the others (specialise it for a type of another library).
template <typename T>
struct GRefRelease {
  static void release(T* p) { g_object_unref(p); }
};
template <>
struct GRefRelease<gchar> {
  static void release(gchar* p) { g_free(p); }
};
template <>
struct GRefRelease<GBytes> {
  static void release(GBytes* p) { g_bytes_unref(p); }
};
template <>
struct GRefRelease<GError> {
  static void release(GError* p) { g_error_free(p); }
};
template <>
struct GRefRelease<GUri> {
  static void release(GUri* p) { g_uri_unref(p); }
};

// Owns one reference (or one allocation) of a GLib-family object and gives it back when it goes,
// on the thread where it goes. Move-only; may be empty.
template <typename T>
class GRef {
 public:
  GRef() = default;
  // Adopts a reference the caller owns (a "transfer full" result).
  explicit GRef(T* owned) noexcept : ptr_(owned) {}
  GRef(GRef&& other) noexcept : ptr_(other.release()) {}
  GRef& operator=(GRef&& other) noexcept {
    reset(other.release());
    return *this;
  }
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() { reset(); }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // Hands the reference to the caller; the holder is empty afterwards.
  T* release() { return std::exchange(ptr_, nullptr); }
  void reset(T* owned = nullptr) {
    if (T* old = std::exchange(ptr_, owned)) GRefRelease<T>::release(old);
  }
  // The address an out-parameter (GError**) fills; any reference held before is given back.
  T** out() {
    reset();
    return &ptr_;
  }

 private:
  T* ptr_ = nullptr;
};

// A new reference of its own to a GObject the caller only borrows.
template <typename T>
GRef<T> add_ref(T* object) {
  return GRef<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace celqor
