// The shell's menus, dialogs and boxes on the framework's test screen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/startup.h"
#include "shell/app.h"
#include "shell/boxes.h"
#include "shell/commands.h"
#include "shell/globals.h"
#include "shell/menus.h"
#include "shell/operations.h"
#include "tv/tv.h"
#include "dos/speaker.h"
#include <chrono>
#include <memory>

namespace fs = std::filesystem;
using tv::test::pushAction;
using tv::test::pushKey;
using tv::test::pushText;

namespace {

// Items of one submenu of a menu bar: text, command, key, shown key text.
struct Item {
  std::string text;
  ushort command;
  ushort key;
  std::string shown;
  // The defaulted equality compares all four fields, which EXPECT_EQ needs to compare whole
  // submenus.
  bool operator==(const Item &) const = default;
};

// Prints an Item in gtest failure messages, with the key code in hex and the stream put back to
// decimal.
std::ostream &operator<<(std::ostream &os, const Item &i) {
  return os << "{" << i.text << ", " << i.command << ", " << std::hex << i.key << std::dec << ", " << i.shown << "}";
}

// Follows the bar's linked list of top-level items; a null name is recorded as an empty string.
std::vector<std::string> SubmenuTitles(TMenuBar *bar) {
  std::vector<std::string> titles;
  for (TMenuItem *s = bar->menu->items; s != nullptr; s = s->next) titles.push_back(s->name ? s->name : "");
  return titles;
}

// Steps to the top-level item at index. An index past the end, or an item without a submenu, gives
// an empty vector. Separators, which have a null name, become {"-", 0, 0, ""}, and param supplies
// the shown key text.
std::vector<Item> Submenu(TMenuBar *bar, int index) {
  TMenuItem *s = bar->menu->items;
  for (int i = 0; i < index && s != nullptr; ++i) s = s->next;
  std::vector<Item> items;
  if (s == nullptr || s->subMenu == nullptr) return items;
  for (TMenuItem *i = s->subMenu->items; i != nullptr; i = i->next) {
    if (i->name == nullptr)
      items.push_back({"-", 0, 0, ""});
    else
      items.push_back({i->name, i->command, i->keyCode, i->param ? i->param : ""});
  }
  return items;
}

// An application that records the commands reaching its dispatcher and
// keeps chosen ones from running.
class RecordingApp : public TMyApp {
public:
  // Each command is recorded before the block check, so a blocked command still appears in
  // commands. It is cleared before TMyApp::handleEvent sees it, so it does not run.
  void handleEvent(TEvent &event) override {
    if (event.what == evCommand) {
      commands.push_back(event.message.command);
      for (ushort c : blocked)
        if (c == event.message.command) clearEvent(event);
    }
    TMyApp::handleEvent(event);
  }
  std::vector<ushort> commands;
  std::vector<ushort> blocked;
};

// A program directory with an optional DOWNLOAD.SET, a pseudo-terminal as
// every COM port (so a real port opens quietly), and the test screen.
class ShellUiTest : public ::testing::Test {
protected:
  // Each test gets a fresh program directory, and all four COM variables name one
  // pseudo-terminal's slave, so any port opens. The globals that earlier tests change are reset,
  // and the test screen and its input queue are set up before any app exists.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/shell_ui_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(SetProgramDirectory(dir_.string() + "/"));
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    for (const char *com : {"COM1", "COM2", "COM3", "COM4"}) ::setenv(com, ::ptsname(master_), 1);
    download_mode = 0;
    RS232MonStatus = 0;
    ScreenSize = 0;
    curdir[0] = '\0';
    tv::useTestScreen(80, 25);
    tv::test::reset();
  }
  void TearDown() override {
    // The app is destroyed first, while the COM variables, the pseudo-terminal and the directory
    // are all still present.
    app_.reset();
    for (const char *com : {"COM1", "COM2", "COM3", "COM4"}) ::unsetenv(com);
    ::close(master_);
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  // Writes a ten-line file with LF endings: COM index 0, the given rate, N, 8, 1, monitor 0,
  // screen 0, the family on the eighth line, 0, and an empty directory line.
  void write_settings(int family, int32_t baud) {
    std::ofstream(setfile_name) << "0\n" << baud << "\nN\n8\n1\n0\n0\n" << family << "\n0\n\n";
  }
  RecordingApp &start_app() {
    // Constructing the app reads the settings, so a test writes its file first. XLT_Commander is
    // pointed at the new app.
    app_.reset(new RecordingApp);
    XLT_Commander = app_.get();
    return *app_;
  }
  // Ends the application's loop once everything queued has run.
  void run_queued() {
    // Alt-X is queued after whatever the test queued, so run() consumes all of that input and then
    // returns.
    pushKey(kbAltX);
    app_->run();
  }

  // Frees the app through TObject::destroy and clears XLT_Commander, so it never points at a freed
  // app.
  struct AppDeleter {
    void operator()(RecordingApp *a) const {
      TObject::destroy(a);
      XLT_Commander = nullptr;
    }
  };
  std::unique_ptr<RecordingApp, AppDeleter> app_;
  fs::path old_cwd_;
  fs::path dir_;
  int master_ = -1;
};

// There is one expected Commands submenu per family index 0 to 3; the last two families share one.
TEST(ShellMenus, CommandsSubmenuPerFamily) {
  const Item download{"~D~ownload", cmDownload, kbAltD, "Alt-D"};
  const Item reset{"~R~eset device", cmReset, kbAltR, "Alt-R"};
  const Item tkl_status{"T~K~L status", cmTklStatus, 0, ""};
  const Item erase_prog{"Erase TKL ~p~rogram", cmEraseTklProg, 0, ""};
  const Item erase_data{"Erase TKL data ~f~iles", cmEraseTklData, 0, ""};
  const Item erase_interp{"Erase TKL ~i~nterpreter", cmEraseInterpreter, 0, ""};
  const Item version{"Show software ~v~ersion", cmShowSoftVer, kbAltV, "Alt-V"};
  const Item checksum{"Show software ~c~hecksum", cmShowChecksum, 0, ""};
  const Item send_time{"S~e~nd time", cmSendTime, 0, ""};
  const Item line{"-", 0, 0, ""};
  const Item exit{"E~x~it", cmQuit, 0, "Alt-X"};
  const std::vector<Item> expected[] = {
      {download, reset, tkl_status, erase_prog, erase_data, erase_interp, version, checksum, line, exit},
      {download, reset, erase_prog, erase_interp, version, checksum, send_time, line, exit},
      {download, version, send_time, line, exit},
      {download, version, send_time, line, exit},
  };
  for (int16_t family = 0; family < 4; ++family) {
    download_mode = family;
    // initMenuBar is static, so it needs no app; the bar takes only the top row of the 80 by 25
    // rect.
    std::unique_ptr<TMenuBar> bar(TMyApp::initMenuBar(TRect(0, 0, 80, 25)));
    EXPECT_EQ(bar->getBounds(), TRect(0, 0, 80, 1));
    EXPECT_EQ(SubmenuTitles(bar.get()),
              (std::vector<std::string>{"~C~ommands", "~U~tilities", "~S~ettings", "~A~bout"}));
    EXPECT_EQ(Submenu(bar.get(), 0), expected[family]) << "family " << family;
  }
  download_mode = 0;
}

TEST(ShellMenus, UtilitiesSettingsAboutPerFamily) {
  const Item convert_prog{"Convert TKL ~p~rog.", cmConvertProg, kbAltF1, "Alt-F1"};
  const Item check_prog{"Check TKL ~p~rog.", cmCheckTklFiles, kbAltF1, "Alt-F1"};
  const Item convert_data{"Convert TKL ~d~ata", cmConvertData, kbAltF2, "Alt-F2"};
  const std::vector<Item> common = {
      {"~E~dit files", cmEditFiles, kbAltF3, "Alt-F3"},
      {"~R~S232 monitor", cmStartRS232, kbAltF4, "Alt-F4"},
      {"~C~hecksum S2 file", cmCalculateChecksum, kbAltF5, "Alt-F5"},
      {"C~o~mbine S2 files", cmCombineFiles, kbAltF6, "Alt-F6"},
  };
  const std::vector<Item> settings = {
      {"Set ~d~evice", cmChangeDownloadMode, 0, ""},
      {"~R~S232 parameters", cmSetParams, 0, ""},
      {"~S~creen size", cmScreenSize, 0, ""},
      {"~C~hange dir.", cmChangeDir, 0, ""},
  };
  const Item about{"~A~bout", cmAbout, 0, ""};
  const Item syntax{"Show s~y~ntax version", cmShowSynVer, 0, ""};
  for (int16_t family = 0; family < 4; ++family) {
    download_mode = family;
    std::unique_ptr<TMenuBar> bar(TMyApp::initMenuBar(TRect(0, 0, 80, 25)));
    std::vector<Item> utilities;
    // Alt-F1 means conversion for BCR and HHT and checking for JVK and above; only BCR has Alt-F2.
    if (family == BCR) utilities = {convert_prog, convert_data};
    if (family == HHT) utilities = {convert_prog};
    if (family >= JVK) utilities = {check_prog};
    utilities.insert(utilities.end(), common.begin(), common.end());
    EXPECT_EQ(Submenu(bar.get(), 1), utilities) << "family " << family;
    EXPECT_EQ(Submenu(bar.get(), 2), settings) << "family " << family;
    // The syntax version item appears only for families below JVK.
    EXPECT_EQ(Submenu(bar.get(), 3), (family >= JVK ? std::vector<Item>{about} : std::vector<Item>{about, syntax}));
  }
  download_mode = 0;
}

TEST(ShellMenus, StatusLinePerFamily) {
  const char *names[] = {"Bar Code Reader", "Hand Held Terminal", "JVK", "MZN"};
  for (int16_t family = 0; family < 4; ++family) {
    download_mode = family;
    std::unique_ptr<TStatusLine> line(TMyApp::initStatusLine(TRect(0, 0, 80, 25)));
    EXPECT_EQ(line->getBounds(), TRect(0, 24, 80, 25));
    ASSERT_NE(line->defs, nullptr);
    EXPECT_EQ(line->defs->min, 0);
    EXPECT_EQ(line->defs->max, 0xFFFF);
    EXPECT_EQ(line->defs->next, nullptr);
    TStatusItem *i = line->defs->items;
    ASSERT_NE(i, nullptr);
    EXPECT_STREQ(i->text, "~Alt-X~ Exit");
    EXPECT_EQ(i->keyCode, kbAltX);
    EXPECT_EQ(i->command, cmQuit);
    i = i->next;
    ASSERT_NE(i, nullptr);
    // Seven spaces and "Device: " make 15 characters, and the name is padded by 23 more to 38. The
    // 27 characters after it bring the text to 65.
    std::string expected = "       Device: " + std::string(names[family]);
    expected.resize(7 + 8 + 23, ' ');
    expected += "Quorvex Instruments Limited";
    EXPECT_EQ(expected.size(), 65u);
    EXPECT_EQ(std::string(i->text), expected);
    EXPECT_EQ(i->keyCode, kbNoKey);
    EXPECT_EQ(i->command, 0);
    // The third item has no text; it only binds F10 to cmMenu.
    i = i->next;
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->text, nullptr);
    EXPECT_EQ(i->keyCode, kbF10);
    EXPECT_EQ(i->command, cmMenu);
    EXPECT_EQ(i->next, nullptr);
  }
  download_mode = 0;
}

// Family values below 0 or above 3 fall back to the BCR menu and BCR status text.
TEST(ShellMenus, FamilyOutOfRangeShowsBcr) {
  for (int16_t mode : {int16_t(-1), int16_t(4), int16_t(300)}) {
    EXPECT_EQ(MenuFamily(mode), BCR);
    EXPECT_STREQ(FamilyStatusText(mode), FamilyStatusText(BCR));
  }
}

TEST_F(ShellUiTest, AltF1AndAltF2FollowTheFamily) {
  struct Case { int family; std::vector<ushort> commands; } cases[] = {
      {0, {cmConvertProg, cmConvertData}},
      {1, {cmConvertProg}},
      {2, {cmCheckTklFiles}},
      {3, {cmCheckTklFiles}},
  };
  for (const auto &c : cases) {
    write_settings(c.family, 9600);
    RecordingApp &app = start_app();
    // Blocking keeps the conversion and check commands from running, so only which command each
    // key sends is tested.
    app.blocked = {cmConvertProg, cmConvertData, cmCheckTklFiles};
    pushKey(kbAltF1);
    pushKey(kbAltF2);
    run_queued();
    std::vector<ushort> got;
    // cmQuit comes from the Alt-X that run_queued adds, so it is left out.
    for (ushort cmd : app.commands)
      if (cmd != cmQuit) got.push_back(cmd);
    EXPECT_EQ(got, c.commands) << "family " << c.family;
    EXPECT_FALSE(tv::test::queueRanDry());
    // Each family starts from a fresh app reading its own file and an empty queue.
    app_.reset();
    tv::test::reset();
  }
}

TEST_F(ShellUiTest, CommandsMenuOnScreen) {
  write_settings(0, 9600);
  start_app();
  EXPECT_TRUE(tv::test::contains("Device: Bar Code Reader"));
  pushKey(kbAltC);
  // Actions run in queue order, so these checks see the screen while the Commands menu is open and
  // before Esc closes it.
  pushAction([] {
    EXPECT_TRUE(tv::test::contains("Erase TKL data files"));
    EXPECT_TRUE(tv::test::contains("Alt-X"));
  });
  pushKey(kbEsc);
  run_queued();
}

TEST_F(ShellUiTest, FamilyDialogResetsBaudOnEveryOk) {
  write_settings(0, 1200);
  start_app();
  EXPECT_EQ(baudrate, 1200);
  // BCR -> JVK
  tv::test::pushCommand(cmChangeDownloadMode);
  pushAction([] { EXPECT_TRUE(tv::test::contains("Change device")); });
  // Two Downs from BCR select JVK, family index 2.
  pushKey(kbDown);
  pushKey(kbDown);
  pushKey(kbEnter);
  pushAction([] {
    EXPECT_EQ(download_mode, JVK);
    EXPECT_EQ(baudrate, 19200);
    EXPECT_TRUE(tv::test::contains("Device: JVK"));
    EXPECT_EQ(TProgram::menuBar->hotKey(kbAltF1)->command, cmCheckTklFiles);
    // The rate is set back to 1200, so the next OK must set the family rate again.
    baudrate = 1200;
  });
  // the same family again: still the family's rate
  pushKey(kbAltS);
  // Alt-S then d opens Settings and picks Set device.
  pushText("d");
  pushKey(kbEnter);
  pushAction([] {
    EXPECT_EQ(download_mode, JVK);
    EXPECT_EQ(baudrate, 19200);
    baudrate = 1200;
  });
  // Cancel changes nothing
  pushKey(kbAltS);
  pushText("d");
  // Up moves the choice off JVK, but Esc cancels, so neither the family nor the rate changes.
  pushKey(kbUp);
  pushKey(kbEsc);
  run_queued();
  EXPECT_EQ(download_mode, JVK);
  EXPECT_EQ(baudrate, 1200);
  EXPECT_FALSE(tv::test::queueRanDry());
}

TEST_F(ShellUiTest, AboutBoxPerFamily) {
  write_settings(1, 9600);
  start_app();
  pushKey(kbAltA);
  pushText("a");
  pushAction([] {
    EXPECT_TRUE(tv::test::contains("Terminal download program"));
    EXPECT_TRUE(tv::test::contains("Version WQRV0412"));
    EXPECT_TRUE(tv::test::contains("Quorvex Instruments Limited"));
  });
  pushKey(kbEnter);
  pushAction([] { EXPECT_FALSE(tv::test::contains("Version WQRV0412")); });
  run_queued();
  EXPECT_FALSE(tv::test::queueRanDry());
}

TEST_F(ShellUiTest, ScreenSizeDialog) {
  start_app();
  // The mode is kept so it can be compared after the 43/50 line choice adds smFont8x8.
  const ushort mode = TScreen::screenMode;
  // Cancel keeps the setting
  pushKey(kbAltS);
  pushText("s");
  // Down chooses the second option, but Esc closes the dialog without applying it.
  pushKey(kbDown);
  pushKey(kbEsc);
  pushAction([] { EXPECT_EQ(ScreenSize, 0); });
  // 43/50 lines
  pushKey(kbAltS);
  pushText("s");
  pushKey(kbDown);
  pushKey(kbEnter);
  pushAction([mode] {
    EXPECT_EQ(ScreenSize, 1);
    EXPECT_EQ(TScreen::screenMode, mode | smFont8x8);
  });
  // back to 25 lines
  pushKey(kbAltS);
  pushText("s");
  // Up returns to 25 lines, which clears smFont8x8 again.
  pushKey(kbUp);
  pushKey(kbEnter);
  run_queued();
  EXPECT_EQ(ScreenSize, 0);
  EXPECT_EQ(TScreen::screenMode & smFont8x8, 0);
  EXPECT_FALSE(tv::test::queueRanDry());
}

TEST_F(ShellUiTest, SettingsWrittenAtExit) {
  write_settings(3, 19200);
  start_app();
  EXPECT_EQ(download_mode, MZN);
  run_queued();
  app_.reset();
  std::ifstream in(setfile_name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file read with LF lines is written back with CRLF line ends.
  EXPECT_EQ(text, "0\r\n19200\r\nN\r\n8\r\n1\r\n0\r\n0\r\n3\r\n0\r\n\r\n");
}

// Alt-X with a DOWNLOAD.SET that cannot be written: the error box is drawn
// over the desktop before the program goes, and Esc closes it.
TEST_F(ShellUiTest, SettingsErrorIsShownWhenTheLoopEnds) {
  // A directory with something inside sits at the settings name, so the write cannot replace it.
  fs::create_directories(fs::path(setfile_name) / "inside");
  start_app();
  bool shown = false;
  pushKey(kbAltX);
  // Seeing both texts at once shows the error box is drawn while the status line is still on
  // screen.
  pushAction([&] { shown = tv::test::contains("Error while saving settings") && tv::test::contains("Alt-X Exit"); });
  pushKey(kbEsc);
  // run() is called directly because Alt-X is already the first queued key.
  app_->run();
  EXPECT_TRUE(shown) << tv::test::screenText();
  EXPECT_FALSE(tv::test::queueRanDry());
}

// ---- RS232 parameters ----------------------------------------------------

// Types the five lines, starting in the COM port line, and presses Enter
// (the default button, OK). The focus then stays in the stop bits line.
void TypeParams(const char *port, const char *baud, const char *par, const char *bits, const char *stop) {
  // The first field is typed where the focus already is; each later field is reached with Tab.
  bool first = true;
  for (const char *field : {port, baud, par, bits, stop}) {
    if (!first) pushKey(kbTab);
    first = false;
    pushText(field);
  }
  pushKey(kbEnter);
}

// From the OK button, where the focus starts, to the COM port line.
void FromOkToPort() { pushKey(kbTab); }

// From the stop bits line, where a rejected OK leaves the focus, to the COM port line.
void FromStopBitsToPort() {
  // Four Shift-Tabs step back over data bits, parity, rate and COM port.
  for (int i = 0; i < 4; ++i) pushKey(kbShiftTab);
}

TEST_F(ShellUiTest, ParamsDialogRejectsThenAccepts) {
  write_settings(0, 9600);
  start_app();
  pushKey(kbAltS);
  pushText("r");
  pushAction([] { EXPECT_TRUE(tv::test::contains("RS232 parameters")); });
  FromOkToPort();
  TypeParams("0", "9600", "N", "8", "1");
  pushAction([] { EXPECT_TRUE(tv::test::contains("Wrong data, try again")); });
  pushKey(kbEnter);  // a box without buttons ignores Enter
  pushAction([] { EXPECT_TRUE(tv::test::contains("Wrong data, try again")); });
  // Esc closes only the error box; the dialog stays open and port_number keeps its value.
  pushKey(kbEsc);
  pushAction([] {
    EXPECT_FALSE(tv::test::contains("Wrong data, try again"));
    EXPECT_TRUE(tv::test::contains("RS232 parameters"));
    EXPECT_EQ(port_number, 0);
  });
  FromStopBitsToPort();
  // A valid entry closes the dialog and stores COM port 4 as 3.
  TypeParams("4", "1200", "E", "7", "2");
  pushAction([] { EXPECT_FALSE(tv::test::contains("RS232 parameters")); });
  run_queued();
  EXPECT_EQ(port_number, 3);
  EXPECT_EQ(baudrate, 1200);
  EXPECT_EQ(parity, 'E');
  EXPECT_EQ(word_length, 7);
  EXPECT_EQ(stop_bits, 2);
  EXPECT_FALSE(tv::test::queueRanDry());
}

TEST_F(ShellUiTest, ParamsRejectedExamples) {
  write_settings(0, 9600);
  start_app();
  const char *cases[][5] = {
      {"0", "9600", "N", "8", "1"},
      {"1", "9600", "n", "8", "1"},
      {"1", "9600", "N", "4", "1"},
      {"1", "9600", "N", "8", "3"},
  };
  pushKey(kbAltS);
  pushText("r");
  FromOkToPort();
  for (const auto &c : cases) {
    TypeParams(c[0], c[1], c[2], c[3], c[4]);
    pushAction([] { EXPECT_TRUE(tv::test::contains("Wrong data, try again")); });
    pushKey(kbEsc);
    // After each rejection, Esc closes the error box and the focus goes back to the COM port line
    // for the next case.
    FromStopBitsToPort();
  }
  pushKey(kbEsc);  // Cancel: the settings from before stay
  run_queued();
  EXPECT_EQ(port_number, 0);
  EXPECT_EQ(baudrate, 9600);
  EXPECT_EQ(parity, 'N');
  EXPECT_EQ(word_length, 8);
  EXPECT_EQ(stop_bits, 1);
}

// Default sets the globals at once, to MZN's rate and the other defaults, so the Cancel that
// follows leaves them as defaults.
TEST_F(ShellUiTest, ParamsDefaultThenCancelKeepsDefaults) {
  write_settings(3, 1200);  // eight-line rule not involved: ten lines, MZN at 1200
  start_app();
  port_number = 2;
  parity = 'O';
  pushKey(kbAltS);
  pushText("r");
  pushText("d");  // "~D~efault": the focus is on a button, so the plain letter works
  pushAction([] {
    EXPECT_EQ(baudrate, 19200);
    EXPECT_EQ(port_number, 0);
    EXPECT_TRUE(tv::test::contains("19200"));
  });
  pushKey(kbEsc);
  run_queued();
  EXPECT_EQ(baudrate, 19200);
  EXPECT_EQ(port_number, 0);
  EXPECT_EQ(parity, 'N');
  EXPECT_EQ(word_length, 8);
  EXPECT_EQ(stop_bits, 1);
  EXPECT_FALSE(tv::test::queueRanDry());
}

// ---- Boxes ----------------------------------------------------------------

TEST_F(ShellUiTest, MessageBoxWithoutButtonsNeedsEsc) {
  // MessageBox runs modally on the queued input. Enter is ignored because the box has no buttons,
  // and Esc gives cmCancel.
  start_app();
  pushKey(kbEnter);
  pushAction([] { EXPECT_TRUE(tv::test::contains("Device does not respond.")); });
  pushKey(kbEsc);
  EXPECT_EQ(MessageBox("Device does not respond.", mfError), cmCancel);
  EXPECT_FALSE(tv::test::queueRanDry());

  // Typing y picks the Yes button.
  pushText("y");
  EXPECT_EQ(MessageBox("Ok to erase interpreter", 0x0300), cmYes);
  pushKey(kbEsc);
  EXPECT_EQ(MessageBox("There are syntax errors\nStart editor ?", 0x0303), cmCancel);
}

TEST_F(ShellUiTest, MessageBoxCutsLongText) {
  start_app();
  std::string text(1000, 'x');
  pushKey(kbEsc);
  MessageBox(text.c_str(), mfInformation);
  // The 1000 characters do not fit, so the kept text fills staticbuffer up to its terminating NUL.
  EXPECT_EQ(std::strlen(staticbuffer), sizeof staticbuffer - 1);
}

TEST_F(ShellUiTest, InfoBoxKeepsOneTextView) {
  start_app();
  auto box = std::make_unique<InfoBox>("Erasing block 0");
  EXPECT_TRUE(tv::test::contains("Information"));
  EXPECT_TRUE(tv::test::contains("Erasing block 0"));
  // The window has a fixed position and size and no window flags, so the user cannot move or close
  // it.
  EXPECT_EQ(box->window->getBounds(), TRect(5, 5, 40, 10));
  EXPECT_EQ(box->window->flags, 0);
  for (int i = 1; i <= 500; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "Block %d of 500", i);
    // Each call replaces the text of the one static text view instead of adding another, as the
    // count below checks.
    box->ChangeText(text);
  }
  int views = 0;
  for (TView *v = box->window->first(); v != nullptr; v = v->nextView()) {
    if (dynamic_cast<TStaticText *>(v) != nullptr) ++views;
  }
  EXPECT_EQ(views, 1);
  EXPECT_TRUE(tv::test::contains("Block 500 of 500"));
  EXPECT_FALSE(tv::test::contains("Erasing block 0"));
  box.reset();
  // Destroying the box removes it from the screen.
  EXPECT_FALSE(tv::test::contains("Block 500 of 500"));
}

TEST(ShellBoxes, ErrorBeepTakesItsTime) {
  std::vector<unsigned> tones;
  // The sink records each tone's frequency instead of sounding it.
  dos::set_bell_sink([&](unsigned hz) { tones.push_back(hz); });
  auto t0 = std::chrono::steady_clock::now();
  ErrorBeep();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The empty sink is put back, so later beeps do not write into tones after it is gone.
  dos::set_bell_sink({});
  // The beep is two 400 Hz tones that together take between 1.1 and 1.6 seconds.
  EXPECT_EQ(tones, (std::vector<unsigned>{400, 400}));
  EXPECT_GE(ms, 1100);
  EXPECT_LT(ms, 1600);
}

}  // namespace
