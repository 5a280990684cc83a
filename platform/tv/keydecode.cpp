// Terminal input bytes -> key and mouse events.
#include <cctype>
#include "tv/keydecode.h"

namespace tv {
namespace {

// Bit values equal the xterm modifier parameter minus one, so modsFromParam can return m - 1
// directly: ";2" gives modShift, ";5" gives modCtrl and ";6" gives modCtrl|modShift.
enum Mod : unsigned { modShift = 1, modAlt = 2, modCtrl = 4 };

// Turns the local modifier bits into the framework's controlKeyState flags, and several can be set
// at once.
ushort shiftState(unsigned mods) {
  ushort s = 0;
  if (mods & modShift) s |= kbShift;
  if (mods & modCtrl) s |= kbCtrlShift;
  if (mods & modAlt) s |= kbAltShift;
  return s;
}

void setKey(TEvent &ev, ushort code, unsigned mods) {
  ev.what = evKeyDown;
  ev.keyDown.keyCode = code;
  ev.keyDown.controlKeyState = shiftState(mods);
}

// Function key n (1..12) with modifiers.
ushort functionKey(int n, unsigned mods) {
  if (n < 1 || n > 12) return 0;
  // F1..F10 and F11..F12 use separate code blocks. In each block Alt beats Ctrl, which beats
  // Shift, when several modifiers are present. Example: F3 with no modifiers gives (0x3B + 2) << 8
  // = 0x3D00, and the low byte is always zero.
  if (n <= 10) {
    int base = (mods & modAlt) ? 0x68 : (mods & modCtrl) ? 0x5E : (mods & modShift) ? 0x54 : 0x3B;
    return static_cast<ushort>((base + n - 1) << 8);
  }
  int base = (mods & modAlt) ? 0x8B : (mods & modCtrl) ? 0x89 : (mods & modShift) ? 0x87 : 0x85;
  return static_cast<ushort>((base + n - 11) << 8);
}

// Named cursor/editing keys with modifiers.
enum class Named { up, down, left, right, home, end, pgUp, pgDn, ins, del };

// Ctrl takes precedence over Alt. Shift changes only Insert and Delete, where it is checked first,
// so Shift-Up returns plain kbUp with the Shift flag coming from setKey.
ushort namedKey(Named k, unsigned mods) {
  bool ctrl = mods & modCtrl, alt = mods & modAlt, shift = mods & modShift;
  switch (k) {
    case Named::up: return ctrl ? 0x8D00 : alt ? 0x9800 : kbUp;
    case Named::down: return ctrl ? 0x9100 : alt ? 0xA000 : kbDown;
    case Named::left: return ctrl ? kbCtrlLeft : alt ? 0x9B00 : kbLeft;
    case Named::right: return ctrl ? kbCtrlRight : alt ? 0x9D00 : kbRight;
    case Named::home: return ctrl ? kbCtrlHome : alt ? 0x9700 : kbHome;
    case Named::end: return ctrl ? kbCtrlEnd : alt ? 0x9F00 : kbEnd;
    case Named::pgUp: return ctrl ? kbCtrlPgUp : alt ? 0x9900 : kbPgUp;
    case Named::pgDn: return ctrl ? kbCtrlPgDn : alt ? 0xA100 : kbPgDn;
    case Named::ins: return shift ? kbShiftIns : ctrl ? kbCtrlIns : alt ? 0xA200 : kbIns;
    case Named::del: return shift ? kbShiftDel : ctrl ? kbCtrlDel : alt ? 0xA300 : kbDel;
  }
  return 0;
}

// Maps the final byte shared by the CSI and SS3 cursor forms. On false, k is left unset.
bool finalToNamed(char f, Named &k) {
  switch (f) {
    case 'A': k = Named::up; return true;
    case 'B': k = Named::down; return true;
    case 'C': k = Named::right; return true;
    case 'D': k = Named::left; return true;
    case 'H': k = Named::home; return true;
    case 'F': k = Named::end; return true;
    default: return false;
  }
}

// "CSI n ~" numbers.
bool tildeKey(int n, unsigned mods, ushort &code) {
  // Several numbers alias one key: 1 and 7 are Home, 4 and 8 are End. The numbering skips 16, 22,
  // 27 and 30. Example: 17 gives functionKey(6) and 23 gives functionKey(11). Numbers 25..34 force
  // Shift, so 28 gives Shift-F5.
  switch (n) {
    case 1: case 7: code = namedKey(Named::home, mods); return true;
    case 2: code = namedKey(Named::ins, mods); return true;
    case 3: code = namedKey(Named::del, mods); return true;
    case 4: case 8: code = namedKey(Named::end, mods); return true;
    case 5: code = namedKey(Named::pgUp, mods); return true;
    case 6: code = namedKey(Named::pgDn, mods); return true;
    case 11: case 12: case 13: case 14: case 15: code = functionKey(n - 10, mods); return true;
    case 17: case 18: case 19: case 20: case 21: code = functionKey(n - 11, mods); return true;
    case 23: case 24: code = functionKey(n - 12, mods); return true;
    case 25: case 26: code = functionKey(n - 22, mods | modShift); return true;   // Shift-F3/F4 (rxvt)
    case 28: case 29: code = functionKey(n - 23, mods | modShift); return true;
    case 31: case 32: case 33: case 34: code = functionKey(n - 24, mods | modShift); return true;
    default: return false;
  }
}

// Both 0 (no parameter given) and 1 mean no modifiers.
unsigned modsFromParam(int m) { return m > 1 ? static_cast<unsigned>(m - 1) : 0; }

bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// Decodes a sequence after ESC '[' (pos at the first byte after '[').
DecodeResult decodeCsi(std::string_view b, size_t start, TEvent &ev, unsigned extraMods) {
  // Every position returned counts from the start of b, not from start, because decodeInput passes
  // it on as the number of bytes used.
  size_t i = start;
  // Linux console F1..F5: ESC [ [ A..E
  if (i < b.size() && b[i] == '[') {
    // Incomplete results report 0 bytes used, so the caller keeps every byte and retries once more
    // input arrives.
    if (i + 1 >= b.size()) return {DecodeStatus::incomplete, 0};
    char c = b[i + 1];
    if (c >= 'A' && c <= 'E') {
      setKey(ev, functionKey(c - 'A' + 1, extraMods), extraMods);
      return {DecodeStatus::complete, i + 2};
    }
    return {DecodeStatus::unknown, i + 2};
  }
  // X10 mouse: ESC [ M b x y
  if (i < b.size() && b[i] == 'M') {
    // Three bytes must follow 'M'. Each is offset by 32, and coordinates are 1-based, hence 33.
    // Example: bytes 0x20 0x21 0x21 give cb 0, a left press at (0, 0).
    if (i + 3 >= b.size()) return {DecodeStatus::incomplete, 0};
    int cb = static_cast<unsigned char>(b[i + 1]) - 32;
    int x = static_cast<unsigned char>(b[i + 2]) - 33;
    int y = static_cast<unsigned char>(b[i + 3]) - 33;
    ev.mouse = MouseEventType();
    ev.mouse.where = {x, y};
    // Wheel reports are consumed but produce no event.
    if (cb & 64) return {DecodeStatus::unknown, i + 4};   // wheel
    int button = cb & 3;
    // Bit 32 marks motion. Button value 3 without it is a release, which carries no button.
    if (cb & 32) {
      ev.what = evMouseMove;
      ev.mouse.buttons = button == 0 ? mbLeftButton : button == 2 ? mbRightButton : 0;
    } else if (button == 3) {
      ev.what = evMouseUp;
    } else {
      ev.what = evMouseDown;
      ev.mouse.buttons = button == 0 ? mbLeftButton : button == 2 ? mbRightButton : 0;
    }
    return {DecodeStatus::complete, i + 4};
  }
  bool sgr = false;
  if (i < b.size() && b[i] == '<') {
    sgr = true;
    ++i;
  }
  // Holds up to eight numeric parameters. Once eight are present, a ';' no longer advances, so
  // further digits pile into the last slot. The 100000 cap keeps that value from overflowing int.
  int params[8] = {0};
  int count = 0;
  bool haveDigit = false;
  for (; i < b.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (std::isdigit(c)) {
      if (count == 0) count = 1;
      if (params[count - 1] < 100000) params[count - 1] = params[count - 1] * 10 + (c - '0');
      haveDigit = true;
    } else if (c == ';') {
      if (count == 0) count = 1;
      if (count < 8) ++count;
    } else if (isFinal(c)) {
      break;
    } else if (c >= 0x20 && c < 0x40) {
      continue;   // other parameter/intermediate bytes
    } else {
      // The offending byte is not counted, so it is decoded afresh on the next call. Example: ESC
      // [ 0x01 drops two bytes, and the next call yields key code 1.
      return {DecodeStatus::unknown, i};   // broken sequence: drop up to here
    }
  }
  if (i >= b.size()) return {DecodeStatus::incomplete, 0};
  char fin = b[i];
  size_t used = i + 1;
  (void)haveDigit;
  if (sgr) {
    // SGR reports need button, column and row. Example: ESC [ < 0;10;5 M gives params {0, 10, 5},
    // a left press at (9, 4). The same with 'm' is its release.
    if ((fin != 'M' && fin != 'm') || count < 3) return {DecodeStatus::unknown, used};
    int cb = params[0];
    ev.mouse = MouseEventType();
    ev.mouse.where = {params[1] - 1, params[2] - 1};
    unsigned mods = 0;
    if (cb & 4) mods |= modShift;
    if (cb & 8) mods |= modAlt;
    if (cb & 16) mods |= modCtrl;
    ev.mouse.controlKeyState = shiftState(mods);
    if (cb & 64) return {DecodeStatus::unknown, used};   // wheel
    int button = cb & 3;
    uchar buttons = button == 0 ? mbLeftButton : button == 2 ? mbRightButton : 0;
    if (fin == 'm') {
      ev.what = evMouseUp;
    } else if (cb & 32) {
      ev.what = evMouseMove;
      ev.mouse.buttons = button == 3 ? 0 : buttons;
    } else {
      ev.what = evMouseDown;
      ev.mouse.buttons = buttons;
    }
    return {DecodeStatus::complete, used};
  }
  // extraMods carries Alt from an ESC ESC prefix. Example: ESC [ 1;5 A has params {1, 5}, so mods
  // is modCtrl and namedKey returns 0x8D00.
  unsigned mods = extraMods | (count >= 2 ? modsFromParam(params[1]) : 0);
  Named k;
  if (fin == '~') {
    ushort code;
    if (count >= 1 && tildeKey(params[0], mods, code)) {
      setKey(ev, code, mods);
      return {DecodeStatus::complete, used};
    }
    return {DecodeStatus::unknown, used};
  }
  if (finalToNamed(fin, k)) {
    setKey(ev, namedKey(k, mods), mods);
    return {DecodeStatus::complete, used};
  }
  if (fin >= 'P' && fin <= 'S') {
    setKey(ev, functionKey(fin - 'P' + 1, mods), mods);
    return {DecodeStatus::complete, used};
  }
  if (fin == 'Z') {
    // Shift is added so that controlKeyState also reports it.
    setKey(ev, kbShiftTab, mods | modShift);
    return {DecodeStatus::complete, used};
  }
  return {DecodeStatus::unknown, used};
}

// ESC O x (SS3).
DecodeResult decodeSs3(std::string_view b, size_t start, TEvent &ev, unsigned extraMods) {
  size_t i = start;
  int mod = 0;
  while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]))) mod = mod * 10 + (b[i++] - '0');
  if (i >= b.size()) return {DecodeStatus::incomplete, 0};
  unsigned mods = extraMods | modsFromParam(mod);
  char fin = b[i];
  Named k;
  if (finalToNamed(fin, k)) {
    setKey(ev, namedKey(k, mods), mods);
    return {DecodeStatus::complete, i + 1};
  }
  if (fin >= 'P' && fin <= 'S') {
    setKey(ev, functionKey(fin - 'P' + 1, mods), mods);
    return {DecodeStatus::complete, i + 1};
  }
  // SS3 'M' is the keypad Enter.
  if (fin == 'M') {
    setKey(ev, kbEnter, mods);
    return {DecodeStatus::complete, i + 1};
  }
  return {DecodeStatus::unknown, i + 1};
}

// A single byte below 0x80 that is not ESC.
void plainKey(unsigned char c, TEvent &ev, unsigned mods) {
  ushort code;
  // CR and LF both give Enter, and 0x7F and 0x08 both give Backspace. Other bytes below 0x20 pass
  // through as their own value.
  if (c == '\r' || c == '\n')
    code = kbEnter;
  else if (c == '\t')
    code = kbTab;
  else if (c == 0x7F || c == 0x08)
    code = kbBack;
  else if (c < 0x20)
    code = c;   // Ctrl-A .. Ctrl-Z and friends: 0x0001 .. 0x001F
  else
    code = static_cast<ushort>((scanCodeOf(static_cast<char>(c)) << 8) | c);
  // For printable bytes, code holds the scan code in the high byte and the character in the low
  // byte. For example, 'a' gives 0x1E << 8 | 0x61 = 0x1E61.
  setKey(ev, code, mods);
}

// Length of a UTF-8 sequence from its first byte (0: not a lead byte).
size_t utf8Length(unsigned char c) {
  // 0xC0, 0xC1 and bytes above 0xF4 are not accepted as leads. Continuation bytes 0x80..0xBF also
  // return 0.
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

}  // namespace

DecodeResult decodeInput(std::string_view b, TEvent &ev, bool atEnd) {
  // Cleared first so that incomplete and unknown results leave no stale event in ev.
  ev.what = evNothing;
  if (b.empty()) return {DecodeStatus::incomplete, 0};
  unsigned char c0 = static_cast<unsigned char>(b[0]);
  if (c0 == 0x1B) {
    if (b.size() == 1) {
      // A lone ESC may begin a sequence still arriving. Only at the end of input is it the Esc
      // key.
      if (!atEnd) return {DecodeStatus::incomplete, 0};
      setKey(ev, kbEsc, 0);
      return {DecodeStatus::complete, 1};
    }
    unsigned char c1 = static_cast<unsigned char>(b[1]);
    DecodeResult r{DecodeStatus::unknown, 1};
    if (c1 == '[') {
      r = decodeCsi(b, 2, ev, 0);
    } else if (c1 == 'O') {
      r = decodeSs3(b, 2, ev, 0);
    } else if (c1 == 0x1B) {
      // ESC ESC [ ... : Alt with a special key (some terminals); else Esc.
      if (b.size() >= 3 && (b[2] == '[' || b[2] == 'O')) {
        r = b[2] == '[' ? decodeCsi(b, 3, ev, modAlt) : decodeSs3(b, 3, ev, modAlt);
        // Only a completed key counts as an Alt-key. A mouse report, an unknown sequence, or an
        // incomplete one at end of input falls through to emit Esc for the first byte alone, so
        // the second ESC starts the next decode.
        if (r.status == DecodeStatus::complete && ev.what == evKeyDown) {
          return r;
        }
        if (r.status == DecodeStatus::incomplete && !atEnd) return r;
      } else if (b.size() == 2 && !atEnd) {
        return {DecodeStatus::incomplete, 0};
      }
      setKey(ev, kbEsc, 0);
      return {DecodeStatus::complete, 1};
    } else if (c1 < 0x80) {
      // Alt + key
      ushort code = 0;
      // getAltCode is consulted only for these characters. Others fall through to the Enter and
      // Backspace checks, and otherwise both bytes are skipped as unknown.
      if (std::isalnum(c1) || c1 == ' ' || c1 == '-' || c1 == '=') code = getAltCode(static_cast<char>(c1));
      if (code) {
        setKey(ev, code, modAlt);
        return {DecodeStatus::complete, 2};
      }
      if (c1 == '\r') {
        setKey(ev, kbEnter, modAlt);
        return {DecodeStatus::complete, 2};
      }
      if (c1 == 0x7F || c1 == 0x08) {
        setKey(ev, 0x0E00, modAlt);   // Alt-Backspace
        return {DecodeStatus::complete, 2};
      }
      return {DecodeStatus::unknown, 2};
    } else {
      // ESC followed by a byte of 0x80 or above gives Esc alone, and that byte is decoded on the
      // next call.
      setKey(ev, kbEsc, 0);
      return {DecodeStatus::complete, 1};
    }
    // At end of input, an unfinished CSI or SS3 sequence gives Esc for one byte, and the remaining
    // bytes then decode as plain keys.
    if (r.status == DecodeStatus::incomplete && atEnd) {
      setKey(ev, kbEsc, 0);   // a lone ESC followed by a partial sequence: take the Esc
      return {DecodeStatus::complete, 1};
    }
    return r;
  }
  if (c0 < 0x80) {
    plainKey(c0, ev, 0);
    return {DecodeStatus::complete, 1};
  }
  size_t n = utf8Length(c0);
  if (n == 0) return {DecodeStatus::unknown, 1};
  // A truncated UTF-8 sequence waits for more bytes, or at end of input is dropped whole.
  if (b.size() < n) return {atEnd ? DecodeStatus::unknown : DecodeStatus::incomplete, atEnd ? b.size() : 0};
  // Keeps the payload bits of the lead byte: 0x1F for two-byte, 0x0F for three-byte and 0x07 for
  // four-byte sequences. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = c0 & (0xFF >> (n + 1));
  for (size_t i = 1; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    // A byte that is not a continuation ends the sequence before itself, so that byte is decoded
    // anew.
    if ((c & 0xC0) != 0x80) return {DecodeStatus::unknown, i};
    cp = (cp << 6) | (c & 0x3F);
  }
  // Code points with no code page 437 form are skipped as unknown. Otherwise the key code is the
  // CP437 byte with a zero high byte.
  uchar ch = unicodeToCp437(cp);
  if (ch == 0) return {DecodeStatus::unknown, n};
  setKey(ev, ch, 0);
  return {DecodeStatus::complete, n};
}

}  // namespace tv
