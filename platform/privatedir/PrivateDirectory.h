#pragma once

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace zent::platform::privatedir {

// Why a directory cannot serve as a private one; None when it can.
enum class Problem { None, CannotMake, CannotInspect, NotADirectory, OtherOwner, OpenToOthers };

// Makes dir with mode 0700 when missing (with its missing parents, each 0700, when withParents)
// and checks that it is private: a real directory, not a symbolic link, owned by owner (any
// owner when none is given) and closed to group and others. After CannotMake and
// CannotInspect errno holds the cause. The callers phrase their own errors from the problem.
[[nodiscard]] Problem makePrivateDirectory(const std::filesystem::path& dir, std::optional<uid_t> owner,
                                           bool withParents = false);

} // namespace zent::platform::privatedir
