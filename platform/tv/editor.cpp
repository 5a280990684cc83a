// TEditor: the editing view over an EditorBuffer.
#include "tv/editor.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>

namespace {

using Pos = EditorBuffer::Pos;

// Horizontal scroll range at least this wide, as lines may grow while typed.
constexpr int kMinColumns = 256;

// Second key of a Ctrl-Q or Ctrl-K sequence to a command (0: none).
ushort prefixCommand(ushort prefix, char letter) {
  // Any prefix other than kbCtrlQ is taken as Ctrl-K; convertEvent only ever stores those two.
  if (prefix == kbCtrlQ) {
    switch (letter) {
      case 'A': return cmReplace;
      case 'C': return cmTextEnd;
      case 'D': return cmLineEnd;
      case 'F': return cmFind;
      case 'H': return cmDelStart;
      case 'R': return cmTextStart;
      case 'S': return cmLineStart;
      case 'Y': return cmDelEnd;
      default: return 0;
    }
  }
  switch (letter) {   // Ctrl-K
    case 'B': return cmStartSelect;
    case 'C': return cmPaste;
    case 'H': return cmHideSelect;
    case 'K': return cmCopy;
    case 'Y': return cmCut;
    default: return 0;
  }
}

// A Ctrl-letter key: its letter ('A'..'Z'), else 0. Enter, Tab, Backspace
// and Esc share their characters with Ctrl-M, Ctrl-I, Ctrl-H and Ctrl-[ but
// not their key codes.
char ctrlLetter(const TEvent &event) {
  // The listed keys are excluded first so Enter, Tab, Backspace and the like never turn into
  // Ctrl-letter commands. Character codes 1..26 map to 'A'..'Z', so code 3 gives 'C'.
  ushort key = event.keyDown.keyCode;
  if (key == kbEnter || key == kbTab || key == kbBack || key == kbEsc || key == kbCtrlEnter)
    return 0;
  uchar c = event.keyDown.charScan.charCode;
  if (c >= 1 && c <= 26) return static_cast<char>('A' + c - 1);
  return 0;
}

// Letters with no entry give 0, and the key then stays a plain key event.
ushort ctrlCommand(char letter) {
  switch (letter) {
    case 'A': return cmWordLeft;
    case 'C': return cmPageDown;
    case 'D': return cmCharRight;
    case 'E': return cmLineUp;
    case 'F': return cmWordRight;
    case 'G': return cmDelChar;
    case 'H': return cmBackSpace;
    case 'L': return cmSearchAgain;
    case 'M': return cmNewLine;
    case 'O': return cmIndentMode;
    case 'R': return cmPageUp;
    case 'S': return cmCharLeft;
    case 'T': return cmDelWord;
    case 'U': return cmUndo;
    case 'V': return cmInsMode;
    case 'X': return cmLineDown;
    case 'Y': return cmDelLine;
    default: return 0;
  }
}

// Shift is tested before Ctrl on Del and Ins, so Shift+Ctrl+Del cuts. Shift on movement keys is
// not looked at here; handleEvent reads it before the conversion.
ushort keyCommand(ushort key, ushort shiftState) {
  bool shift = shiftState & kbShift;
  bool ctrl = shiftState & kbCtrlShift;
  switch (key) {
    case kbLeft: return ctrl ? cmWordLeft : cmCharLeft;
    case kbRight: return ctrl ? cmWordRight : cmCharRight;
    case kbCtrlLeft: return cmWordLeft;
    case kbCtrlRight: return cmWordRight;
    case kbHome: return ctrl ? cmTextStart : cmLineStart;
    case kbEnd: return ctrl ? cmTextEnd : cmLineEnd;
    case kbUp: return cmLineUp;
    case kbDown: return cmLineDown;
    case kbPgUp: return ctrl ? cmTextStart : cmPageUp;
    case kbPgDn: return ctrl ? cmTextEnd : cmPageDown;
    case kbCtrlPgUp: case kbCtrlHome: return cmTextStart;
    case kbCtrlPgDn: case kbCtrlEnd: return cmTextEnd;
    case kbDel: return shift ? ushort(cmCut) : ctrl ? ushort(cmClear) : ushort(cmDelChar);
    case kbIns: return shift ? ushort(cmPaste) : ctrl ? ushort(cmCopy) : ushort(cmInsMode);
    case kbShiftDel: return cmCut;
    case kbCtrlDel: return cmClear;
    case kbShiftIns: return cmPaste;
    case kbCtrlIns: return cmCopy;
    case kbBack: case kbCtrlBack: return cmBackSpace;
    case kbEnter: case kbCtrlEnter: return cmNewLine;
    default: return 0;
  }
}

// Every command numbered from cmCharLeft to cmTextEnd counts as movement, and handleEvent clears
// its event even where its switch has no case for it.
bool isMovement(ushort command) {
  return command >= cmCharLeft && command <= cmTextEnd;
}

}  // namespace

// The default dialog answers cmCancel to every request, so find and replace do nothing and
// failures go unreported until another function is set.
TEditorDialog TEditor::editorDialog = defEditorDialog;
ushort TEditor::editorFlags = efBackupFiles | efPromptOnReplace;
char TEditor::findStr[maxFindStrLen] = "";
char TEditor::replaceStr[maxReplaceStrLen] = "";
// With no clipboard editor, cut, copy and paste stay disabled.
TEditor *TEditor::clipboard = nullptr;

ushort defEditorDialog(int, ...) { return cmCancel; }

namespace {
// Copies at most size - 1 bytes of src and zero-fills the rest.
void copyText(char *dest, std::size_t size, const char *src) {
  // The result is always zero-terminated; size must be at least 1. Size 4 and "hello" give "hel".
  std::memset(dest, 0, size);
  if (src) std::memcpy(dest, src, strnlen(src, size - 1));
}
}  // namespace

TFindDialogRec::TFindDialogRec(const char *str, ushort flags) : options(flags) {
  copyText(find, sizeof find, str);
}

TReplaceDialogRec::TReplaceDialogRec(const char *str, const char *rep, ushort flags)
    : options(flags) {
  copyText(find, sizeof find, str);
  copyText(replace, sizeof replace, rep);
}

TEditor::TEditor(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar,
                 TIndicator *aIndicator, uint)
    : TView(bounds), hScrollBar(aHScrollBar), vScrollBar(aVScrollBar), indicator(aIndicator) {
  growMode = gfGrowHiX | gfGrowHiY;
  options |= ofSelectable;
  // Broadcasts are needed for the scroll bars' cmScrollBarChanged.
  eventMask = evMouseDown | evKeyDown | evCommand | evBroadcast;
  showCursor();
  update();
}

TEditor::~TEditor() {
  // The shared clipboard pointer must not outlive this editor.
  if (clipboard == this) clipboard = nullptr;
}

void TEditor::shutDown() {
  if (clipboard == this) clipboard = nullptr;
  // The window destroys the scroll bars and the indicator itself.
  hScrollBar = vScrollBar = nullptr;
  indicator = nullptr;
  TView::shutDown();
}

TPalette &TEditor::getPalette() const {
  static TPalette palette("\x06\x07", 2);
  return palette;
}

int TEditor::maxColumn() const {
  // A long line widens the range: the cursor at column 300 with delta.x 0 and size.x 80 gives 301.
  return std::max({kMinColumns, curPos.x + 1, delta.x + size.x});
}

void TEditor::setModified(bool on) {
  buffer.setModified(on);
  update();
}

void TEditor::setText(std::string bytes) {
  buffer.load(std::move(bytes));
  delta = {0, 0};
  goalColumn = -1;
  update();
}

// Brings everything derived from the buffer in line: cursor position and limits are recomputed,
// delta is clamped, the scroll bars, the indicator (1-based) and the cursor shape follow, and the
// view is redrawn.
void TEditor::update() {
  Pos cur = buffer.cursor();
  curPos.y = static_cast<int>(buffer.lineOf(cur));
  curPos.x = buffer.column(cur);
  limit.x = maxColumn();
  limit.y = static_cast<int>(buffer.lineCount());
  delta.x = std::clamp(delta.x, 0, std::max(0, limit.x - size.x));
  // 10 lines in a 25-row view give a range of 0 to 0, so delta.y becomes 0.
  delta.y = std::clamp(delta.y, 0, std::max(0, limit.y - size.y));
  // While set, handleEvent ignores any cmScrollBarChanged that setParams broadcasts, which would
  // otherwise call scrollTo and update again.
  updating = true;
  if (hScrollBar)
    hScrollBar->setParams(delta.x, 0, std::max(0, limit.x - size.x), std::max(1, size.x / 2), 1);
  if (vScrollBar)
    vScrollBar->setParams(delta.y, 0, std::max(0, limit.y - size.y), std::max(1, size.y - 1), 1);
  updating = false;
  if (indicator) indicator->setValue({curPos.x + 1, curPos.y + 1}, buffer.modified());
  setCursor(curPos.x - delta.x, curPos.y - delta.y);
  if (overwrite) blockCursor();
  else normalCursor();
  drawView();
  if (getState(sfActive)) updateCommands();
}

void TEditor::trackCursor(bool center) {
  Pos cur = buffer.cursor();
  int line = static_cast<int>(buffer.lineOf(cur));
  int col = buffer.column(cur);
  if (center) {
    // Centring can give a negative delta near the top; the max calls below clamp it.
    delta.y = line - size.y / 2;
    if (col < delta.x || col >= delta.x + size.x) delta.x = col - size.x / 2;
  } else {
    if (line < delta.y) delta.y = line;
    else if (line >= delta.y + size.y) delta.y = line - size.y + 1;
    if (col < delta.x) delta.x = col;
    else if (col >= delta.x + size.x) delta.x = col - size.x + 1;
  }
  delta.x = std::max(0, delta.x);
  delta.y = std::max(0, delta.y);
}

void TEditor::scrollTo(int x, int y) {
  delta = {std::max(0, x), std::max(0, y)};
  update();
}

void TEditor::changeBounds(const TRect &bounds) {
  setBounds(bounds);
  trackCursor(false);
  update();
}

void TEditor::draw() {
  ushort colors = getColor(0x0201);
  ushort normal = colors & 0xFF, selected = colors >> 8;
  Pos selFrom = buffer.selStart(), selTo = buffer.selEnd();
  std::size_t lines = buffer.lineCount();
  for (int y = 0; y < size.y; ++y) {
    TDrawBuffer b;
    b.moveChar(0, ' ', normal, size.x);
    std::size_t line = static_cast<std::size_t>(delta.y + y);
    if (line < lines) {
      Pos p = buffer.lineStart(line), end = buffer.lineEnd(line);
      int col = 0, right = delta.x + size.x;
      for (; p < end && col < right; ++p) {
        char c = buffer.at(p);
        ushort attr = (p >= selFrom && p < selTo) ? selected : normal;
        // A tab runs to the next multiple of tabSize: with a size of 4, a tab at column 5 fills
        // columns 5 to 7.
        int next = c == '\t' ? (col / EditorBuffer::tabSize + 1) * EditorBuffer::tabSize : col + 1;
        // Cells left of delta.x count for the columns but are not written.
        for (int k = col; k < next && k < right; ++k)
          if (k >= delta.x) {
            b.moveChar(k - delta.x, c == '\t' ? ' ' : c, attr, 1);
          }
        col = next;
      }
      // A selected line end shows as one selected cell after the text.
      if (p == end && end < buffer.size() && end >= selFrom && end < selTo && col >= delta.x &&
          col < right)
        b.moveChar(col - delta.x, ' ', selected, 1);
    }
    writeLine(0, y, size.x, 1, b);
  }
}

void TEditor::setState(ushort aState, bool enable) {
  TView::setState(aState, enable);
  // Only an active editor shows its scroll bars and indicator and enables its commands;
  // deactivating disables every edit command it manages.
  if (aState & sfActive) {
    for (TView *v : {static_cast<TView *>(hScrollBar), static_cast<TView *>(vScrollBar),
                     static_cast<TView *>(indicator)})
      if (v) {
        if (enable) v->show();
        else v->hide();
      }
    if (enable) {
      updateCommands();
    } else {
      for (ushort cmd : {cmUndo, cmCut, cmCopy, cmPaste, cmClear, cmFind, cmReplace, cmSearchAgain})
        disableCommand(cmd);
    }
  }
}

void TEditor::setCmdState(ushort command, bool enable) {
  // A command is enabled only while this editor is active.
  if (enable && getState(sfActive)) enableCommand(command);
  else disableCommand(command);
}

void TEditor::updateCommands() {
  bool sel = hasSelection();
  // The clipboard editor itself never offers cut, copy or paste; paste needs a selection in the
  // clipboard, as that selection is what gets inserted.
  bool clip = clipboard && !isClipboard();
  setCmdState(cmUndo, buffer.canUndo());
  setCmdState(cmCut, clip && sel);
  setCmdState(cmCopy, clip && sel);
  setCmdState(cmPaste, clip && clipboard->hasSelection());
  setCmdState(cmClear, sel);
  setCmdState(cmFind, true);
  setCmdState(cmReplace, true);
  setCmdState(cmSearchAgain, true);
}

bool TEditor::valid(ushort command) {
  // Only cmValid consults isValid; other commands are never blocked.
  if (command == cmValid) return isValid;
  return true;
}

// ---- moving and editing ----------------------------------------------------

void TEditor::moveCursor(Pos p, bool extend, bool keepGoal) {
  buffer.sealUndo();
  // Extends the selection with Shift or while Ctrl-K B mode (selecting) is on; keepGoal lets
  // lineMove keep its goal column.
  buffer.setCursor(p, extend || selecting);
  if (!keepGoal) goalColumn = -1;
  trackCursor(false);
  update();
}

void TEditor::lineMove(int lines, bool extend) {
  Pos cur = buffer.cursor();
  long line = static_cast<long>(buffer.lineOf(cur));
  // goalColumn keeps the column a run of Up/Down started from: at column 30 it stays 30 while
  // passing a shorter line, so a longer line after it is entered at 30 again. Any other move
  // resets it.
  if (goalColumn < 0) goalColumn = buffer.column(cur);
  long target = std::clamp(line + lines, 0L, static_cast<long>(buffer.lineCount()) - 1);
  moveCursor(buffer.posAtColumn(static_cast<std::size_t>(target), goalColumn), extend, true);
}

// On failure edOutOfMemory is reported and cursor and mode stay; on success the cursor goes after
// the new text and Ctrl-K B mode ends.
bool TEditor::edit(Pos from, Pos to, std::string_view text) {
  if (!buffer.replace(from, to, text)) {
    editorDialog(edOutOfMemory);
    return false;
  }
  buffer.setCursor(from + text.size());
  selecting = false;
  goalColumn = -1;
  trackCursor(false);
  update();
  return true;
}

void TEditor::typeChar(char c) {
  Pos cur = buffer.cursor();
  if (hasSelection()) {
    edit(buffer.selStart(), buffer.selEnd(), std::string_view(&c, 1));
  } else if (overwrite && cur < buffer.lineEnd(buffer.lineOf(cur))) {
    // Overwrite replaces only a character before the line end, so typing at the end of a line
    // never eats the line break.
    edit(cur, buffer.nextChar(cur), std::string_view(&c, 1));
  } else {
    edit(cur, cur, std::string_view(&c, 1));
  }
}

void TEditor::newLine() {
  Pos from = buffer.selStart(), to = buffer.selEnd();
  std::string text = buffer.newline();
  if (autoIndent) {
    std::string indent = buffer.indentOf(from);
    Pos lineStart = buffer.lineStart(buffer.lineOf(from));
    // The indent is cut to the part left of from: Enter at column 2 of a line indented by four
    // adds two.
    indent.resize(std::min(indent.size(), from - lineStart));
    text += indent;
  }
  edit(from, to, text);
}

void TEditor::deleteSelect() {
  if (!hasSelection()) return;
  // The calls before and after keep the deletion apart from neighbouring edits in the undo record.
  buffer.sealUndo();
  edit(buffer.selStart(), buffer.selEnd(), {});
  buffer.sealUndo();
}

bool TEditor::insertText(const void *text, uint length, bool selectText) {
  Pos from = buffer.selStart();
  buffer.sealUndo();
  if (!buffer.replace(from, buffer.selEnd(),
                      std::string_view(static_cast<const char *>(text), length))) {
    editorDialog(edOutOfMemory);
    return false;
  }
  buffer.sealUndo();
  // Inserted into the clipboard (see insertFrom) the text stays selected, so the clipboard's
  // selection is the copied text that clipPaste later inserts.
  if (selectText) buffer.select(from, from + length);
  else buffer.setCursor(from + length);
  selecting = false;
  goalColumn = -1;
  trackCursor(false);
  update();
  return true;
}

bool TEditor::insertFrom(TEditor *editor) {
  std::string text = editor->selectedText();
  return insertText(text.data(), static_cast<uint>(text.size()), isClipboard());
}

bool TEditor::clipCopy() {
  // Fails with no clipboard, in the clipboard itself or with nothing selected; clipCut deletes
  // only after a successful copy.
  if (!clipboard || isClipboard() || !hasSelection()) return false;
  return clipboard->insertFrom(this);
}

void TEditor::clipCut() {
  if (clipCopy()) deleteSelect();
}

void TEditor::clipPaste() {
  if (clipboard && !isClipboard() && clipboard->hasSelection()) insertFrom(clipboard);
}

void TEditor::setSelect(uint from, uint to, bool curStart) {
  buffer.sealUndo();
  // With curStart the ends are passed to select in reverse order.
  if (curStart) buffer.select(to, from);
  else buffer.select(from, to);
  goalColumn = -1;
  update();
}

void TEditor::undo() {
  // Scrolls and redraws only when something was undone.
  if (buffer.undo()) {
    goalColumn = -1;
    trackCursor(false);
    update();
  }
}

// ---- search and replace ----------------------------------------------------

bool TEditor::search(const char *str, ushort opts) {
  unsigned options = 0;
  if (opts & efCaseSensitive) options |= EditorBuffer::findCaseSensitive;
  if (opts & efWholeWordsOnly) options |= EditorBuffer::findWholeWords;
  std::string_view pattern(str);
  auto hit = buffer.find(pattern, buffer.cursor(), options);
  if (!hit) return false;
  buffer.sealUndo();
  // The hit becomes the selection, which the replace step then overwrites through insertText.
  buffer.select(*hit, *hit + pattern.size());
  goalColumn = -1;
  // Centre the hit when it is off screen, so the replace prompt can be
  // placed clear of it.
  int line = static_cast<int>(buffer.lineOf(buffer.cursor()));
  int col = buffer.column(buffer.cursor());
  bool visible = line >= delta.y && line < delta.y + size.y && col >= delta.x &&
                 col < delta.x + size.x;
  trackCursor(!visible);
  update();
  return true;
}

void TEditor::find() {
  TFindDialogRec rec(findStr, editorFlags);
  if (editorDialog(edFind, &rec) == cmCancel) return;
  copyText(findStr, sizeof findStr, rec.find);
  // efDoReplace is cleared so Search again after a find only searches; replace sets it.
  editorFlags = static_cast<ushort>(rec.options & ~efDoReplace);
  doSearchReplace();
}

void TEditor::replace() {
  TReplaceDialogRec rec(findStr, replaceStr, editorFlags);
  if (editorDialog(edReplace, &rec) == cmCancel) return;
  copyText(findStr, sizeof findStr, rec.find);
  copyText(replaceStr, sizeof replaceStr, rec.replace);
  editorFlags = static_cast<ushort>(rec.options | efDoReplace);
  doSearchReplace();
}

// One pass unless efReplaceAll is set; then it repeats until a prompt answers cmCancel or no hit
// is left. A failed search shows edSearchFailed except in replace-all. An answer other than cmYes
// or cmCancel skips this hit and, in replace-all, goes on.
void TEditor::doSearchReplace() {
  ushort result;
  do {
    result = cmCancel;
    if (!search(findStr, editorFlags)) {
      // "Replace all" ends quietly when no more are found.
      if ((editorFlags & (efReplaceAll | efDoReplace)) != (efReplaceAll | efDoReplace))
        editorDialog(edSearchFailed);
    } else if (editorFlags & efDoReplace) {
      result = cmYes;
      if (editorFlags & efPromptOnReplace) {
        // The prompt gets the cursor in screen coordinates so it can be placed clear of the hit.
        TPoint c = makeGlobal(cursor);
        result = editorDialog(edReplacePrompt, &c);
      }
      if (result == cmYes) insertText(replaceStr, static_cast<uint>(std::strlen(replaceStr)), false);
    }
  } while (result != cmCancel && (editorFlags & efReplaceAll));
}

// ---- events ----------------------------------------------------------------

Pos TEditor::posAtMouse(TPoint where) {
  TPoint m = makeLocal(where);
  // The line is clamped to the text; the column is the offset from the view's left edge plus
  // delta.x.
  long line = std::clamp(static_cast<long>(delta.y) + m.y, 0L,
                         static_cast<long>(buffer.lineCount()) - 1);
  return buffer.posAtColumn(static_cast<std::size_t>(line), std::max(0, delta.x + m.x));
}

void TEditor::mouseSelect(TEvent &event) {
  buffer.sealUndo();
  goalColumn = -1;
  Pos p = posAtMouse(event.mouse.where);
  // A double click selects the run of word characters around the click.
  if (event.mouse.doubleClick) {   // a word
    Pos from = p, to = p;
    while (from > 0 && EditorBuffer::isWordChar(buffer.at(from - 1))) --from;
    while (to < buffer.size() && EditorBuffer::isWordChar(buffer.at(to))) ++to;
    buffer.select(from, to);
    update();
    return;
  }
  buffer.setCursor(p, (event.mouse.controlKeyState & kbShift) || selecting);
  update();
  // Each move or auto-repeat event while dragging outside the view scrolls one line or column, and
  // the selection end follows the mouse.
  while (mouseEvent(event, evMouseMove | evMouseAuto)) {
    TPoint m = makeLocal(event.mouse.where);
    // Dragging past an edge scrolls that way.
    if (m.y < 0) --delta.y;
    else if (m.y >= size.y) ++delta.y;
    if (m.x < 0) --delta.x;
    else if (m.x >= size.x) ++delta.x;
    delta.x = std::max(0, delta.x);
    delta.y = std::max(0, delta.y);
    buffer.setCursor(posAtMouse(event.mouse.where), true);
    update();
  }
}

void TEditor::convertEvent(TEvent &event) {
  if (event.what != evKeyDown) return;
  ushort key = event.keyDown.keyCode;
  // keyState holds the first key of a two-key sequence between events. The second may be a
  // Ctrl-letter or a plain letter in either case, so Ctrl-K Ctrl-B and Ctrl-K b both give
  // cmStartSelect; an unknown one is swallowed.
  if (keyState != 0) {   // the second key of Ctrl-Q x / Ctrl-K x
    ushort prefix = keyState;
    keyState = 0;
    char letter = ctrlLetter(event);
    if (!letter) letter = static_cast<char>(std::toupper(event.keyDown.charScan.charCode));
    ushort command = prefixCommand(prefix, letter);
    if (command) {
      event.what = evCommand;
      event.message.command = command;
      event.message.infoPtr = nullptr;
    } else {
      clearEvent(event);
    }
    return;
  }
  // Named keys are mapped first; only keys they leave unmapped are tried as Ctrl-letters.
  ushort command = keyCommand(key, event.keyDown.controlKeyState);
  if (!command) {
    char letter = ctrlLetter(event);
    if (letter == 'Q' || letter == 'K') {
      keyState = letter == 'Q' ? kbCtrlQ : kbCtrlK;
      clearEvent(event);
      return;
    }
    if (letter) command = ctrlCommand(letter);
  }
  if (command) {
    event.what = evCommand;
    event.message.command = command;
    event.message.infoPtr = nullptr;
  }
}

void TEditor::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  bool extend = false;
  // Shift is read here, before convertEvent replaces the key event with a command.
  if (event.what == evKeyDown) extend = event.keyDown.controlKeyState & kbShift;
  convertEvent(event);

  switch (event.what) {
    case evMouseDown:
      mouseSelect(event);
      clearEvent(event);
      return;
    case evKeyDown: {
      uchar c = event.keyDown.charScan.charCode;
      // Tab and printable characters are typed; other keys pass on unhandled.
      if (c == '\t' || (c >= 32 && c != 0x7F)) {
        typeChar(static_cast<char>(c));
        clearEvent(event);
      }
      return;
    }
    case evBroadcast:
      // Only this editor's own scroll bars count, and not while update is setting them; the null
      // check stops a null infoPtr from matching a missing bar.
      if (event.message.command == cmScrollBarChanged && !updating &&
          (event.message.infoPtr == hScrollBar || event.message.infoPtr == vScrollBar) &&
          event.message.infoPtr != nullptr) {
        scrollTo(hScrollBar ? hScrollBar->value : delta.x, vScrollBar ? vScrollBar->value : delta.y);
      }
      return;
    case evCommand:
      break;
    default:
      return;
  }

  ushort command = event.message.command;
  Pos cur = buffer.cursor();
  std::size_t line = buffer.lineOf(cur);
  if (isMovement(command)) {
    switch (command) {
      case cmCharLeft: moveCursor(buffer.prevChar(cur), extend); break;
      case cmCharRight: moveCursor(buffer.nextChar(cur), extend); break;
      case cmWordLeft: moveCursor(buffer.prevWord(cur), extend); break;
      case cmWordRight: moveCursor(buffer.nextWord(cur), extend); break;
      case cmLineStart: moveCursor(buffer.lineStart(line), extend); break;
      case cmLineEnd: moveCursor(buffer.lineEnd(line), extend); break;
      case cmLineUp: lineMove(-1, extend); break;
      case cmLineDown: lineMove(1, extend); break;
      case cmPageUp:
        // Paging moves the view and the cursor by one row less than the height, so one line stays
        // in sight; update clamps a delta.y past the end.
        delta.y = std::max(0, delta.y - (size.y - 1));
        lineMove(-(size.y - 1), extend);
        break;
      case cmPageDown:
        delta.y += size.y - 1;
        lineMove(size.y - 1, extend);
        break;
      case cmTextStart: moveCursor(0, extend); break;
      case cmTextEnd: moveCursor(buffer.size(), extend); break;
    }
    clearEvent(event);
    return;
  }

  switch (command) {
    case cmNewLine: newLine(); break;
    case cmBackSpace:
      if (hasSelection()) deleteSelect();
      else if (cur > 0) edit(buffer.prevChar(cur), cur, {});
      break;
    case cmDelChar:
      if (hasSelection()) deleteSelect();
      else if (cur < buffer.size()) edit(cur, buffer.nextChar(cur), {});
      break;
    case cmDelWord:
      if (hasSelection()) deleteSelect();
      else {
        // To the next word on this line; at the line end, the line end.
        Pos lineEnd = buffer.lineEnd(line);
        // At the line end the line break itself is deleted.
        Pos end = cur < lineEnd ? std::min(buffer.nextWord(cur), lineEnd) : buffer.nextChar(cur);
        buffer.sealUndo();
        edit(cur, end, {});
      }
      break;
    case cmDelStart:
      buffer.sealUndo();
      edit(buffer.lineStart(line), cur, {});
      break;
    case cmDelEnd:
      buffer.sealUndo();
      edit(cur, buffer.lineEnd(line), {});
      break;
    case cmDelLine: {
      buffer.sealUndo();
      // The line break after the line goes with it; the last line is deleted to the end of the
      // text.
      Pos end = line + 1 < buffer.lineCount() ? buffer.lineStart(line + 1) : buffer.size();
      edit(buffer.lineStart(line), end, {});
      buffer.sealUndo();
      break;
    }
    case cmInsMode:
      overwrite = !overwrite;
      update();
      break;
    case cmIndentMode:
      autoIndent = !autoIndent;
      break;
    case cmStartSelect:
      buffer.sealUndo();
      // Collapses any selection to the cursor; with selecting set, later moves extend from here.
      buffer.setCursor(cur);
      selecting = true;
      update();
      break;
    case cmHideSelect:
      selecting = false;
      buffer.setCursor(cur);
      update();
      break;
    case cmCut: clipCut(); break;
    case cmCopy:
      clipCopy();
      // Copying ends Ctrl-K B mode; the selection itself stays.
      selecting = false;
      break;
    case cmPaste: clipPaste(); break;
    case cmClear: deleteSelect(); break;
    case cmUndo: undo(); break;
    case cmFind: find(); break;
    case cmReplace: replace(); break;
    case cmSearchAgain: doSearchReplace(); break;
    default:
      // Unknown commands return uncleared so other views can handle them.
      return;
  }
  clearEvent(event);
}
