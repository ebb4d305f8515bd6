/*
 * Opens shared modules from one fixed folder and hands out the addresses of their symbols.
 * Module::Get accepts a bare file name, looks it up in a map shared by the whole process and goes
 * to the loader only on a miss; Symbol then searches the handle kept in the returned Module.
 * Entries are never removed, so a returned reference stays valid while the map lives.
 */
#include "system/Modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "core/Errors.h"
#include "core/Messages.h"

namespace velmaro {

std::string ModuleFolder() {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) Throw(MessageId::kNoOwnLocation);
  std::string exe(buffer, static_cast<std::size_t>(length));
  const std::size_t slash = exe.rfind('/');
  return exe.substr(0, slash == std::string::npos ? 0 : slash) + "/../lib/velmaro";
}

const Module& Module::Get(std::string_view file) {
  // A bare file name: the folder is fixed, and no ".." or "/" may lead out of it.
  if (file.empty() || file.find('/') != std::string_view::npos || file == "." || file == "..")
    Throw(MessageId::kNotAModuleName, {file});
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Module>, std::less<>> loaded;
  // Held through dlopen as well, so two threads asking for the same file cannot both load it. A
  // failed load throws before anything is stored, and a later call tries again.
  const std::lock_guard<std::mutex> lock(mutex);
  if (const auto found = loaded.find(file); found != loaded.end()) return *found->second;
  std::string path = ModuleFolder() + "/" + std::string(file);
  // RTLD_NODELETE: a module's libraries (Qt) are never torn down while the program still runs.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* reason = dlerror();
    Throw(MessageId::kCannotLoadModule, {path, reason ? reason : "unknown reason"});
  }
  auto module = std::unique_ptr<Module>(new Module(std::move(path), handle));
  return *loaded.emplace(std::string(file), std::move(module)).first->second;
}

void* Module::Symbol(const char* name) const {
  dlerror();
  void* address = dlsym(handle_, name);
  if (!address) Throw(MessageId::kModuleLacks, {path_, name});
  return address;
}

}  // namespace velmaro
