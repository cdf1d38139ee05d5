#pragma once
// Owning handles for GLib and WebKit objects: each releases its reference when it
// goes out of scope.
#include <glib-object.h>

#include <memory>

namespace noralux::platform {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr)
      g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}
// Adds a reference of our own (a "transfer none" return we keep).
template <class T>
GObjectPtr<T> retain(T* object) {
  if (object != nullptr)
    g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const {
    if (error != nullptr)
      g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* bytes) const {
    if (bytes != nullptr)
      g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GUriDeleter {
  void operator()(GUri* uri) const {
    if (uri != nullptr)
      g_uri_unref(uri);
  }
};
using GUriPtr = std::unique_ptr<GUri, GUriDeleter>;

}  // namespace noralux::platform
