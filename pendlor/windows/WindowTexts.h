#pragma once

// Texts the windows share: log lines stamped with the time, and periods in seconds.

#include <string>
#include <string_view>

namespace pendlor::windows {

// "dd.mm.yyyy hh:nn:ss:zzz" of now, followed by the text.
std::u16string TimestampedText(std::u16string_view text);
// Seconds as "%.1f s", always with a point.
std::u16string PeriodText(double seconds);
// The program's title: "Pendlor" until the main window's caption replaces it. The busy window and
// the splash show it; the other windows' titles never carry it, which the platform would do for
// an application display name.
std::u16string& ApplicationTitle();

} // namespace pendlor::windows
