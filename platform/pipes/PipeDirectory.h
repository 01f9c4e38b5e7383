#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zent::platform::pipes {

// The variable that names the pipe directory explicitly (tests, a helper serving another user).
inline constexpr const char* pipeDirectoryVariable = "ZENT_PIPE_DIR";

// The private directory that holds the pipes: $ZENT_PIPE_DIR, else $XDG_RUNTIME_DIR/zent-pipes,
// else /tmp/zent-pipes-UID. A missing directory is made with mode 0700. A directory that is a
// symbolic link, belongs to another user or is open to group or others is refused, so nobody
// can plant a pipe for us. On refusal the reason goes to error.
std::optional<std::filesystem::path> pipeDirectory(std::string* error = nullptr);

// The socket path of the pipe NAME, or nothing when NAME is not a plain file name that fits a
// socket address or the directory is refused.
std::optional<std::filesystem::path> pipePath(const std::string& name, std::string* error = nullptr);

// NAME of a local full pipe name "\\.\pipe\NAME"; nothing for another host or another form.
std::optional<std::string> localPipeName(const std::u16string& fullName);

} // namespace zent::platform::pipes
