// Message, progress and error signals shared by every command.
#pragma once
#include <cstdint>

class TStaticText;
class TDialog;

// Copies text into staticbuffer and shows the framework's message box; returns
// the command that closed it. Options: low two bits the kind, bits 8-11 buttons.
unsigned short MessageBox(const char *text, uint16_t options);

// Non-modal progress window at (5,5,40,10) of the desktop; with /D (DEBUG)
// at (5,5,50,11), so the free-memory line shows.
class InfoBox {
public:
  explicit InfoBox(const char *text);
  ~InfoBox();
  InfoBox(const InfoBox &) = delete;
  InfoBox &operator=(const InfoBox &) = delete;
  void ChangeText(const char *text);

  TStaticText *text_view = nullptr;
  TDialog *window = nullptr;
};

// 400 Hz for 500 ms, 100 ms silence, 400 Hz for 500 ms; returns after 1.1 s.
void ErrorBeep();
