// Message boxes, progress windows and beeps of download without a screen: the
// target runs the pure logic beneath them and counts what would have been shown.
// Include from exactly one file of a fuzz target.
#pragma once
#include <cstdint>
#include <cstdio>

#include "shell/boxes.h"
#include "shell/globals.h"

inline int boxes_shown = 0;
// The command every box is closed with (0: none of the buttons).
inline unsigned short box_answer = 0;

unsigned short MessageBox(const char *text, uint16_t) {
  std::snprintf(staticbuffer, sizeof staticbuffer, "%s", text ? text : "");
  ++boxes_shown;
  return box_answer;
}

InfoBox::InfoBox(const char *) {}
InfoBox::~InfoBox() {}
void InfoBox::ChangeText(const char *) {}

void ErrorBeep() {}
