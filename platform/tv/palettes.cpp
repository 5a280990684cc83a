// The application's colour table.  Index ranges (as the classic layout):
// 1 desktop; 2..7 menus and status line; 8..15 blue, 16..23 cyan and 24..31
// grey windows; 32..63 dialogs.  Values are PC attributes (background in the
// high nibble, foreground in the low one).
#include "tv/detail.h"

namespace tv::detail {

const char cpAppColor[] =
    // desktop
    "\x71"
    // menus/status: normal, disabled, shortcut, selected, sel. disabled, sel. shortcut
    "\x30\x38\x34\x20\x28\x24"
    // blue window: frame passive, active, icons, scroll bar page, controls,
    // scroller normal, selected, reserved
    "\x17\x1F\x1A\x31\x31\x1E\x71\x1F"
    // cyan window
    "\x37\x3F\x3A\x13\x13\x3E\x21\x3F"
    // grey window
    "\x70\x7F\x7A\x13\x13\x70\x7F\x7E"
    // dialog: frame passive, active, icons, scroll bar page, controls,
    "\x70\x7F\x7A\x13\x13"
    // static text, label normal, label selected, label shortcut
    "\x70\x70\x7F\x7E"
    // button normal, default, selected, disabled, shortcut, shadow
    "\x20\x2B\x2F\x78\x2E\x70"
    // cluster normal, selected, shortcut
    "\x30\x3F\x3E"
    // input line normal, selected, arrows
    "\x1F\x2F\x1A"
    // history arrow, sides; history window scroll bar page, controls
    "\x20\x72\x31\x31"
    // list viewer normal, focused, selected, divider
    "\x30\x2F\x3E\x31"
    // info pane, cluster disabled, reserved
    "\x13\x38\x00";

const int cpAppColorLen = sizeof(cpAppColor) - 1;
static_assert(sizeof(cpAppColor) - 1 == 63, "63 application colours");

}  // namespace tv::detail
