// Framework constants with their classic values: commands, event classes,
// state/option/grow/drag words, window flags, button and box options.
#pragma once
#include "tv/types.h"

// Standard commands (0..99 are reserved to the framework, as are 256..999).
enum : ushort {
  cmValid = 0, cmQuit = 1, cmError = 2, cmMenu = 3, cmClose = 4, cmZoom = 5, cmResize = 6,
  cmNext = 7, cmPrev = 8, cmHelp = 9,
  cmOK = 10, cmCancel = 11, cmYes = 12, cmNo = 13, cmDefault = 14,
  cmCut = 20, cmCopy = 21, cmPaste = 22, cmUndo = 23, cmClear = 24, cmTile = 25, cmCascade = 26,
  cmReceivedFocus = 50, cmReleasedFocus = 51, cmCommandSetChanged = 52,
  cmScrollBarChanged = 53, cmScrollBarClicked = 54, cmSelectWindowNum = 55,
  cmListItemSelected = 56,
  cmSave = 80, cmSaveAs = 81, cmFind = 82, cmReplace = 83, cmSearchAgain = 84,
  // broadcasts of the file dialog (evBroadcast, so they do not clash with
  // the application's own evCommand numbers 100..143)
  cmFileFocused = 102, cmFileDoubleClicked = 103,
  cmFileOpen = 1001, cmFileReplace = 1002, cmFileClear = 1003, cmFileInit = 1004,
  // The change-directory dialog's "Chdir" button.  Classic name cmChangeDir,
  // renamed because the application uses cmChangeDir = 102 for its own command.
  cmChangeDirButton = 1005,
  cmRevert = 1006,
  cmDirSelection = 1007,
  cmRecordHistory = 60,
  cmGrabDefault = 61, cmReleaseDefault = 62,
};

// Event classes (TEvent::what)
enum : ushort {
  evNothing = 0x0000,
  evMouseDown = 0x0001, evMouseUp = 0x0002, evMouseMove = 0x0004, evMouseAuto = 0x0008,
  evKeyDown = 0x0010, evCommand = 0x0100, evBroadcast = 0x0200,
  evMouse = 0x000F, evKeyboard = 0x0010, evMessage = 0xFF00,
};

// Mouse buttons
enum : uchar { mbLeftButton = 0x01, mbRightButton = 0x02 };

// TView::state
enum : ushort {
  sfVisible = 0x001, sfCursorVis = 0x002, sfCursorIns = 0x004, sfShadow = 0x008,
  sfActive = 0x010, sfSelected = 0x020, sfFocused = 0x040, sfDragging = 0x080,
  sfDisabled = 0x100, sfModal = 0x200, sfDefault = 0x400, sfExposed = 0x800,
};

// TView::options
enum : ushort {
  ofSelectable = 0x001, ofTopSelect = 0x002, ofFirstClick = 0x004, ofFramed = 0x008,
  ofPreProcess = 0x010, ofPostProcess = 0x020, ofBuffered = 0x040, ofTileable = 0x080,
  ofCenterX = 0x100, ofCenterY = 0x200, ofCentered = 0x300, ofValidate = 0x400,
};

// TView::growMode
enum : uchar {
  gfGrowLoX = 0x01, gfGrowLoY = 0x02, gfGrowHiX = 0x04, gfGrowHiY = 0x08,
  gfGrowAll = 0x0F, gfGrowRel = 0x10,
};

// TView::dragMode
enum : uchar {
  dmDragMove = 0x01, dmDragGrow = 0x02,
  dmLimitLoX = 0x10, dmLimitLoY = 0x20, dmLimitHiX = 0x40, dmLimitHiY = 0x80,
  dmLimitAll = 0xF0,
};

// TView help contexts
enum : ushort { hcNoContext = 0, hcDragging = 1 };

// TScrollBar parts and TWindow::standardScrollBar options
enum : ushort {
  sbLeftArrow = 0, sbRightArrow = 1, sbPageLeft = 2, sbPageRight = 3,
  sbUpArrow = 4, sbDownArrow = 5, sbPageUp = 6, sbPageDown = 7, sbIndicator = 8,
  sbHorizontal = 0x000, sbVertical = 0x001, sbHandleKeyboard = 0x002,
};

// TWindow::flags
enum : uchar { wfMove = 0x01, wfGrow = 0x02, wfClose = 0x04, wfZoom = 0x08 };
// TWindow number
enum : short { wnNoNumber = 0 };
// TWindow palettes
enum : short { wpBlueWindow = 0, wpCyanWindow = 1, wpGrayWindow = 2 };

// TButton flags
enum : uchar { bfNormal = 0x00, bfDefault = 0x01, bfLeftJust = 0x02, bfBroadcast = 0x04 };

// messageBox options: kind in the low bits, buttons in bits 8..11
enum : ushort {
  mfWarning = 0x0000, mfError = 0x0001, mfInformation = 0x0002, mfConfirmation = 0x0003,
  mfInsertInApp = 0x0080,
  mfYesButton = 0x0100, mfNoButton = 0x0200, mfOKButton = 0x0400, mfCancelButton = 0x0800,
  mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton,
  mfOKCancel = mfOKButton | mfCancelButton,
};

// TFileDialog options
enum : ushort {
  fdOKButton = 0x0001, fdOpenButton = 0x0002, fdReplaceButton = 0x0004,
  fdClearButton = 0x0008, fdHelpButton = 0x0010, fdNoLoadDir = 0x0100,
};

// TChDirDialog options
enum : ushort { cdNormal = 0x0000, cdNoLoadDir = 0x0001, cdHelpButton = 0x0002 };

// Screen modes (TScreen::screenMode).  A terminal cannot change its number of
// rows, so smFont8x8 is only remembered; see README.md.
enum : ushort { smBW80 = 0x0002, smCO80 = 0x0003, smMono = 0x0007, smFont8x8 = 0x0100 };

// TProgram::appPalette
enum : int { apColor = 0, apBlackWhite = 1, apMonochrome = 2 };

// Longest path the file dialogs handle (buffer size, terminating zero included).
constexpr int tvMaxPath = 4096;
