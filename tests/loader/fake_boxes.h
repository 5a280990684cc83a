// What the loader showed: message boxes in order and error beeps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ShownBox {
  std::string text;
  uint16_t options;
};
extern std::vector<ShownBox> shown_boxes;
extern int beeps;
void ResetShown();
