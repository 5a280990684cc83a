// Message boxes and beeps recorded instead of shown, so the loader's logic
// runs without a screen.
#include "fake_boxes.h"

#include "shell/boxes.h"
#include "shell/globals.h"

#include <cstdio>

std::vector<ShownBox> shown_boxes;
int beeps = 0;

void ResetShown() {
  shown_boxes.clear();
  beeps = 0;
}

unsigned short MessageBox(const char *text, uint16_t options) {
  std::snprintf(staticbuffer, sizeof staticbuffer, "%s", text ? text : "");
  shown_boxes.push_back({text ? text : "", options});
  return 0;
}

InfoBox::InfoBox(const char *) {}
InfoBox::~InfoBox() {}
void InfoBox::ChangeText(const char *) {}

void ErrorBeep() { ++beeps; }
