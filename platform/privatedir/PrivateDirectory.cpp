/*
 * Creates a directory, and its parents on request, then checks the final path and returns the
 * first problem found.
 */
#include "platform/privatedir/PrivateDirectory.h"

#include <cerrno>
#include <sys/stat.h>

namespace zent::platform::privatedir {

namespace {

// EEXIST also covers a plain file or a link of that name; the later lstat check sorts those out.
bool makeOne(const std::filesystem::path& dir) { return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST; }

} // namespace

Problem makePrivateDirectory(const std::filesystem::path& dir, std::optional<uid_t> owner, bool withParents) {
  if (withParents) {
    std::filesystem::path partial;
    // For /a/b this makes /, /a and /a/b in turn; those already there pass.
    for (const auto& piece : dir) {
      partial /= piece;
      if (!makeOne(partial)) return Problem::CannotMake;
    }
  } else if (!makeOne(dir)) {
    return Problem::CannotMake;
  }
  // lstat, so that a link to somebody else's directory is refused rather than followed.
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return Problem::CannotInspect;
  if (!S_ISDIR(info.st_mode)) return Problem::NotADirectory;
  if (owner && info.st_uid != *owner) return Problem::OtherOwner;
  // Mode 0750 leaves 050 under the mask and is refused; the mode of an existing directory is not
  // corrected.
  if ((info.st_mode & 077) != 0) return Problem::OpenToOthers;
  return Problem::None;
}

} // namespace zent::platform::privatedir
