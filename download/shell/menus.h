// The main menu bar and status line texts of the device families.
#pragma once
#include <cstdint>

// The family whose menus are shown for a download_mode: the value itself,
// or BCR for anything outside 0..3.
int16_t MenuFamily(int16_t mode);

// The family's 65-character status line text.
const char *FamilyStatusText(int16_t mode);
