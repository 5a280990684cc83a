#pragma once
// A Line over a real tty: raw mode, format applied through termios (termios2
// with BOTHER for rates without a B constant), held exclusively.
#include <memory>
#include <string>

#include "pc/line.h"

namespace pc {

// Opens `path` for exclusive use (TIOCEXCL and flock). On failure returns
// null and says why in `error`; `busy` tells that another program holds it.
std::unique_ptr<Line> open_tty_line(const std::string& path, std::string& error, bool& busy);

} // namespace pc
