/*
 * Maps Windows-style library and entry-point names to what dlopen and dlsym expect. LoadLibrary
 * derives the file name, tries it beside the binary holding this code and then leaves the search
 * to dlopen; GetProcAddress strips the decoration before its lookup. The error text is kept per
 * thread: LoadLibrary clears it first and a failed open fills it.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace zent::platform::dynlib {

namespace {

thread_local std::string lastError;

char lowerAsciiChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool hasFolder(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

// The folder of the executable or shared library that this code was linked into.
std::filesystem::path folderOfLoadingBinary() {
  std::error_code error;
  Dl_info info{};
  // dladdr names the file that contains this very function. A name without a slash tells nothing
  // about the folder, so the executable's link is used instead.
  if (::dladdr(reinterpret_cast<const void*>(&folderOfLoadingBinary), &info) != 0 && info.dli_fname != nullptr &&
      std::string_view(info.dli_fname).find('/') != std::string_view::npos) {
    std::filesystem::path binary = std::filesystem::weakly_canonical(info.dli_fname, error);
    if (!error) return binary.parent_path();
  }
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

LibraryHandle open(const std::string& file) {
  // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
  // library's symbols from serving libraries loaded later.
  LibraryHandle handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = ::dlerror();
    lastError = text != nullptr ? text : "cannot load " + file;
  }
  return handle;
}

} // namespace

std::string LibraryFileName(std::string_view name) {
  std::string file(name);
  if (hasFolder(name)) {
    for (char& c : file)
      if (c == '\\') c = '/';
    return file;
  }
  std::string lower;
  lower.reserve(file.size());
  for (char c : file) lower.push_back(lowerAsciiChar(c));
  // "Foo.DLL" and "Foo" both become "libfoo.so". A name with another extension is returned with
  // its case unchanged.
  if (lower.size() > 4 && lower.ends_with(".dll")) return "lib" + lower.substr(0, lower.size() - 4) + ".so";
  if (!lower.empty() && lower.find('.') == std::string::npos) return "lib" + lower + ".so";
  return file;
}

std::string UndecoratedName(std::string_view name) {
  const size_t at = name.rfind('@');
  // For "_F@8" the '@' is at 2 and the result is "F". "_@8" has no name between the marks and
  // stays as it is, as does a name with nothing after the '@'.
  if (name.size() < 2 || name.front() != '_' || at == std::string_view::npos || at < 2 || at + 1 == name.size())
    return std::string(name);
  for (size_t i = at + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return std::string(name);
  return std::string(name.substr(1, at - 1));
}

LibraryHandle LoadLibrary(std::string_view name) {
  lastError.clear();
  // An empty name would give the program itself, which is no library.
  if (name.empty()) {
    lastError = "no library name";
    return nullptr;
  }
  const std::string file = LibraryFileName(name);
  if (!hasFolder(file)) {
    const std::filesystem::path folder = folderOfLoadingBinary();
    std::error_code error;
    // The file test keeps a merely absent file from leaving an error text. If the file exists but
    // does not load, the normal search still follows.
    if (!folder.empty() && std::filesystem::is_regular_file(folder / file, error))
      if (LibraryHandle handle = open((folder / file).string())) return handle;
  }
  return open(file);
}

void* GetProcAddress(LibraryHandle library, std::string_view name) {
  if (library == nullptr) return nullptr;
  return ::dlsym(library, UndecoratedName(name).c_str());
}

bool FreeLibrary(LibraryHandle library) { return library != nullptr && ::dlclose(library) == 0; }

std::string LastLoadError() { return lastError; }

} // namespace zent::platform::dynlib
