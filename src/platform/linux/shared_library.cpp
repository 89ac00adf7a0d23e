#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

std::expected<void*, std::string> open_library(const char* file_name) {
  // dlopen counts its openings and never unloads a library kept open.
  void* library = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (library) return library;
  const char* why = dlerror();
  return std::unexpected(std::string(why ? why : "unknown error"));
}

void* library_function(void* library, const char* name) { return dlsym(library, name); }

}  // namespace platform
