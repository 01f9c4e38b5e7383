#include "vantel/runtime/SharedLibManager.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <vector>

#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Lock.h"

namespace zent::sharedlibs {

SharedLibManager SharedLibManager::instance;

namespace {

bool isPath(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The folder of the binary (executable or shared library) that holds this code.
std::filesystem::path loadingBinaryFolder() {
  Dl_info info{};
  std::error_code error;
  if (::dladdr(reinterpret_cast<void*>(&loadingBinaryFolder), &info) != 0 && info.dli_fname != nullptr &&
      std::string_view(info.dli_fname).find('/') != std::string_view::npos) {
    auto path = std::filesystem::canonical(info.dli_fname, error);
    if (!error) return path.parent_path();
  }
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

void* openLibrary(const std::string& name) {
  // dlopen takes an empty name for the main program, which is no library of that name.
  if (name.empty()) return nullptr;
  std::string file = SharedLibManager::mapLibraryName(name);
  if (!isPath(file)) {
    std::filesystem::path beside = loadingBinaryFolder() / file;
    std::error_code error;
    if (!beside.parent_path().empty() && std::filesystem::is_regular_file(beside, error))
      if (void* handle = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

SharedLibManager::~SharedLibManager() {
  // The modules stay loaded until the process ends and the objects stay valid for users that still
  // hold them during shut-down; only the registry is emptied.
  static auto* retired = new std::vector<SharedLib*>();
  for (const auto& [name, lib] : byName) retired->push_back(lib);
  byName.clear();
  byHandle.clear();
}

SharedLibManager& SharedLibManager::getInstance() { return instance; }

std::string SharedLibManager::mapLibraryName(const std::string& name) {
  if (isPath(name)) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }
  std::string lower = lowerAscii(name);
  if (lower.size() > 4 && lower.ends_with(".dll")) return "lib" + lower.substr(0, lower.size() - 4) + ".so";
  if (!lower.empty() && lower.find('.') == std::string::npos) return "lib" + lower + ".so";
  return name;
}

SharedLib* SharedLibManager::loadLibrary(const std::string& name, bool& alreadyLoaded) {
  // File names are UTF-8 on this platform, so normalising a name changes nothing in it.
  const std::string& normName = name;
  synchronization::Lock lock(mutex);
  alreadyLoaded = true;
  if (auto found = byName.find(normName); found != byName.end()) return found->second;

  void* handle = openLibrary(normName);
  if (handle == nullptr) throw exceptions::Exception(0, "Error loading " + normName);
  if (auto found = byHandle.find(handle); found != byHandle.end()) {
    // The loader counted this second name as a reference; keep one reference per SharedLib.
    ::dlclose(handle);
    return found->second;
  }
  auto* lib = new SharedLib(handle, normName, *this);
  byName.emplace(normName, lib);
  byHandle.emplace(handle, lib);
  alreadyLoaded = false;
  return lib;
}

SharedLib* SharedLibManager::loadLibrary(const std::string& name) {
  bool alreadyLoaded = false;
  return loadLibrary(name, alreadyLoaded);
}

void SharedLibManager::unloadLibrary(SharedLib& lib) {
  synchronization::Lock lock(mutex);
  ::dlclose(lib.getHandle());
  byName.erase(lib.getNormLibName());
  byHandle.erase(lib.getHandle());
  delete &lib;
}

void SharedLibManager::unloadLibraries() {
  for (SharedLib* lib : getLoadedLibraries()) unloadLibrary(*lib);
  byName.clear();
  byHandle.clear();
}

std::list<SharedLib*> SharedLibManager::getLoadedLibraries() const {
  std::list<SharedLib*> libs;
  for (const auto& [name, lib] : byName) libs.push_back(lib);
  return libs;
}

bool SharedLibManager::isValid(const SharedLib& lib) const { return byName.count(lib.getNormLibName()) != 0; }

} // namespace zent::sharedlibs
