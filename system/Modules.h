#pragma once
// Shared modules of our own (the sheet renderer, picture readers that need Qt), loaded only when a
// command needs one, so that programs which never use them start without their libraries.
//
// A module is looked for in one fixed place only: the folder "../lib/velmaro" beside the running
// executable, as /proc/self/exe names it. The build tree and the installed tree both have that shape
// (build/cli/velmaro-cli and build/lib/velmaro/; /usr/bin/velmaro-cli and /usr/lib/velmaro/). No
// search path, environment variable or user input takes part, so nothing outside the program's own
// files can be loaded in its place.
#include <string>
#include <string_view>
#include <utility>

namespace velmaro {

class Module {
 public:
  // Loads the module file (a bare name such as "libvelmaro-sheet.so") once per process and keeps it
  // loaded until the end. Throws Error naming the path and the loader's reason when it cannot.
  static const Module& Get(std::string_view file);

  // The address of an exported C symbol; throws Error when the module lacks it.
  void* Symbol(const char* name) const;

  // A function exported with extern "C", as its pointer type.
  template <class F>
  F* FunctionNamed(const char* name) const {
    return reinterpret_cast<F*>(Symbol(name));
  }

  const std::string& Path() const { return path_; }

 private:
  Module(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}
  std::string path_;
  void* handle_;
};

// The folder modules are loaded from, without a trailing "/".
std::string ModuleFolder();

}  // namespace velmaro
