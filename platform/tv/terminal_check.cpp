// Whether the terminal named by TERM can show a full-screen program at all.
// Its own file: term.h defines macros that clash with ordinary names.
#include "tv/detail.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tv::detail {

// A terminal that cannot place the cursor (dumb, a printing terminal) or that
// the system does not know would show a blank or garbled screen: say so and
// end before anything is drawn, read or opened.
void refuseUnusableTerminal() {
  const char *term = std::getenv("TERM");
  int err = 0;
  bool usable = false;
  if (setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
    const char *cup = tigetstr("cup");
    usable = cup != nullptr && cup != reinterpret_cast<const char *>(-1);
    del_curterm(cur_term);
  }
  if (!usable) {
    std::fprintf(stderr, "%s: this terminal (TERM=%s) cannot show a full-screen program\n",
                 program_invocation_short_name, term ? term : "");
    std::exit(1);
  }
}

}  // namespace tv::detail
