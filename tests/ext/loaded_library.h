// SPDX-License-Identifier: MIT
// zelquant_ext as a host reaches it: loaded by name at run time
// (libzelquant_ext.so.1, or zelquant_ext.dll beside the program), each
// function looked up by its name, typed from the header's declaration.
#pragma once

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zqtest {

class LoadedLibrary {
 public:
#if defined(_WIN32)
  LoadedLibrary() : handle_(LoadLibraryA("zelquant_ext.dll")) {}
  ~LoadedLibrary() {
    if (handle_) FreeLibrary(handle_);
  }
  void* address(const char* name) const {
    FARPROC p = GetProcAddress(handle_, name);
    void* v = nullptr;
    std::memcpy(&v, &p, sizeof v);
    return v;
  }
#else
  LoadedLibrary() : handle_(dlopen("libzelquant_ext.so.1", RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (handle_) dlclose(handle_);
  }
  void* address(const char* name) const { return dlsym(handle_, name); }
#endif
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  // The function name, as the pointer type Fn (decltype(&bsp)).
  template <typename Fn>
  Fn get(const char* name) const {
    void* p = address(name);
    Fn f = nullptr;
    std::memcpy(&f, &p, sizeof f);
    return f;
  }

 private:
#if defined(_WIN32)
  HMODULE handle_;
#else
  void* handle_;
#endif
};

// The library, loaded once for the program.
inline const LoadedLibrary& ext() {
  static const LoadedLibrary library;
  return library;
}

}  // namespace zqtest

// The pointer to the loaded library's function of that name, with its
// declared type.
#define ZQ_EXT(name) (::zqtest::ext().get<decltype(&::name)>(#name))
