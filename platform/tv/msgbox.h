// Standard message and input boxes.
#pragma once
#include "tv/consts.h"
#include "tv/types.h"

// A 40x9 box centred on the desktop, run modally.  Title from the low two
// bits: "Warning", "Error", "Information", "Confirm".  Buttons from bits
// 8..11: "~Y~es" (cmYes), "~N~o" (cmNo), "O~K~" (cmOK), "Cancel" (cmCancel);
// the first one is the default.  A box without buttons ignores Enter and
// closes only with Esc or its close icon, returning cmCancel.
ushort messageBox(const char *msg, ushort aOptions);
ushort messageBox(ushort aOptions, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The same, w x h, for texts longer than the standard box holds.
ushort messageBoxSized(int w, int h, const char *msg, ushort aOptions);
// The same in the given rectangle (desktop coordinates).
ushort messageBoxRect(const TRect &r, const char *msg, ushort aOptions);
ushort messageBoxRect(const TRect &r, ushort aOptions, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// A dialog with one input line (limit = buffer size including the zero);
// returns cmOK or cmCancel; s is changed only on cmOK.
ushort inputBox(const char *title, const char *aLabel, char *s, uchar limit);
ushort inputBoxRect(const TRect &bounds, const char *title, const char *aLabel, char *s, uchar limit);
