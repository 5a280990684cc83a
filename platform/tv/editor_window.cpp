// TEditWindow and TIndicator.
#include <cstdio>
#include <cstring>

#include "tv/editor.h"

// ---- TIndicator ------------------------------------------------------------

TIndicator::TIndicator(const TRect &bounds) : TView(bounds) {
  // Growing with both the low and high Y edge keeps the indicator on the window's bottom row when
  // the window is resized, at the same height.
  growMode = gfGrowLoY | gfGrowHiY;
}

// The palette has two entries: draw() uses entry 1 normally and entry 2 while the window is being
// dragged.
TPalette &TIndicator::getPalette() const {
  static TPalette palette("\x02\x03", 2);
  return palette;
}

// The line character under the text also changes while dragging. The position text is shifted so
// its colon lands in column 8. For example, " 12:5 " has its colon at index 3, so it starts at
// column 5. A colon at index 8 or later starts the text at column 0.
void TIndicator::draw() {
  bool dragging = getState(sfDragging);
  ushort color = getColor(dragging ? 2 : 1);
  TDrawBuffer b;
  b.moveChar(0, dragging ? '\xC4' : '\xCD', color, size.x);
  if (modified) b.putChar(0, '\x0F');   // the sun mark of a changed text
  char s[40];
  std::snprintf(s, sizeof s, " %d:%d ", location.y, location.x);
  int colon = static_cast<int>(std::strchr(s, ':') - s);
  b.moveStr(colon < 8 ? 8 - colon : 0, s, color);
  writeBuf(0, 0, size.x, 1, b);
}

void TIndicator::setState(ushort aState, bool enable) {
  TView::setState(aState, enable);
  if (aState == sfDragging) drawView();
}

// Redraws only when the position or the modified flag actually changed.
void TIndicator::setValue(const TPoint &aLocation, bool aModified) {
  if (location != aLocation || modified != aModified) {
    location = aLocation;
    modified = aModified;
    drawView();
  }
}

// ---- TEditWindow -----------------------------------------------------------

TEditWindow::TEditWindow(const TRect &bounds, const char *fileName, int aNumber)
    : TWindow(bounds, nullptr, static_cast<short>(aNumber)) {
  options |= ofTileable;

  // The scroll bars and the indicator are created hidden and inserted before the editor, so they
  // already exist when they are handed to its constructor.
  auto *hScrollBar = new TScrollBar(TRect(18, size.y - 1, size.x - 2, size.y));
  hScrollBar->growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  hScrollBar->hide();
  insert(hScrollBar);

  auto *vScrollBar = new TScrollBar(TRect(size.x - 1, 1, size.x, size.y - 1));
  vScrollBar->growMode = gfGrowLoX | gfGrowHiX | gfGrowHiY;
  vScrollBar->hide();
  insert(vScrollBar);

  auto *indicator = new TIndicator(TRect(2, size.y - 1, 16, size.y));
  indicator->hide();
  insert(indicator);

  // The editor fills the window inside its one-cell frame.
  TRect r = getExtent();
  r.grow(-1, -1);
  editor = new TFileEditor(r, hScrollBar, vScrollBar, indicator, fileName);
  insert(editor);
  updateTitle();
}

// Clearing the pointer makes getTitle() and close() fall back to their editor-less branches once
// the children are gone.
void TEditWindow::shutDown() {
  editor = nullptr;
  TWindow::shutDown();
}

// The clipboard window is only hidden, so its editor and text stay alive.
void TEditWindow::close() {
  if (editor && editor->isClipboard()) hide();
  else TWindow::close();
}

const char *TEditWindow::getTitle(short) {
  if (editor && editor->isClipboard()) return "Clipboard";
  if (!editor || editor->fileName[0] == '\0') return "Untitled";
  return editor->fileName;
}

// The window frees the old title with delete[], so the title must be a fresh heap copy, never the
// editor's fileName buffer itself.
void TEditWindow::updateTitle() {
  const char *t = getTitle(0);
  char *copy = new char[std::strlen(t) + 1];
  std::strcpy(copy, t);
  delete[] title;
  title = copy;
}

void TEditWindow::handleEvent(TEvent &event) {
  TWindow::handleEvent(event);
  if (event.what == evBroadcast && event.message.command == cmUpdateTitle) {
    updateTitle();
    if (frame) frame->drawView();
    clearEvent(event);
  }
}

// Keeps the window at least 23 columns wide.
void TEditWindow::sizeLimits(TPoint &min, TPoint &max) {
  TWindow::sizeLimits(min, max);
  if (min.x < 23) min.x = 23;
}
