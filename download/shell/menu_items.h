// One menu command: its text, command, hot key and the key name shown beside
// it, for building a menu bar with TSubMenu + ... as the framework does.
#pragma once
#include "tv/consts.h"
#include "tv/keys.h"
#include "tv/menus.h"

inline TMenuItem &MenuItem(const char *text, ushort command, ushort key = kbNoKey,
                           const char *shown = nullptr) {
  return *new TMenuItem(text, command, key, hcNoContext, shown);
}
