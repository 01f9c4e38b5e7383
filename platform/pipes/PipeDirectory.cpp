#include "platform/pipes/PipeDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zent::platform::pipes {

namespace {

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Makes the directory when missing and checks that it is private: a real directory, owned by
// us (root may use a user's directory to serve that user), with no access for group or others.
bool ensurePrivateDirectory(const std::filesystem::path& dir, std::string* error) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(error, "cannot make " + dir.string() + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) return fail(error, "cannot inspect " + dir.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return fail(error, dir.string() + " is not a directory");
  if (info.st_uid != geteuid() && geteuid() != 0) return fail(error, dir.string() + " belongs to another user");
  if ((info.st_mode & 077) != 0) return fail(error, dir.string() + " is open to other users");
  return true;
}

} // namespace

std::optional<std::filesystem::path> pipeDirectory(std::string* error) {
  std::filesystem::path dir;
  if (const char* explicitDir = std::getenv(pipeDirectoryVariable); explicitDir && *explicitDir) {
    dir = explicitDir;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    dir = std::filesystem::path(runtime) / "zent-pipes";
  } else {
    dir = "/tmp/zent-pipes-" + std::to_string(geteuid());
  }
  if (!ensurePrivateDirectory(dir, error)) return std::nullopt;
  return dir;
}

std::optional<std::filesystem::path> pipePath(const std::string& name, std::string* error) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    fail(error, "not a pipe name: " + name);
    return std::nullopt;
  }
  auto dir = pipeDirectory(error);
  if (!dir) return std::nullopt;
  auto path = *dir / name;
  // Room for the temporary name under which a server binds before renaming.
  if (path.native().size() + 24 >= sizeof(sockaddr_un{}.sun_path)) {
    fail(error, "pipe path too long: " + path.string());
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> localPipeName(const std::u16string& fullName) {
  static const std::u16string prefix = u"\\\\.\\pipe\\";
  if (fullName.size() <= prefix.size() || fullName.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string name;
  for (size_t i = prefix.size(); i < fullName.size(); ++i) {
    // Pipe names of this system are plain ASCII; anything else has no socket of ours.
    if (fullName[i] == 0 || fullName[i] > 0x7F) return std::nullopt;
    name.push_back(static_cast<char>(fullName[i]));
  }
  return name;
}

} // namespace zent::platform::pipes
