// A headless application on the test screen, a scratch directory as the current
// directory and program directory, and key helpers for the conversion dialogs.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/commands.h"
#include "shell/globals.h"
#include "test_files.h"
#include "tv/tv.h"

// Records the editor start instead of switching menus.
class ConvertTestApp : public TApplication {
public:
  int editor_starts = 0;
  void handleEvent(TEvent &event) override {
    if (event.what == evCommand && event.message.command == cmStartEditor) {
      ++editor_starts;
      clearEvent(event);
      return;
    }
    TApplication::handleEvent(event);
  }
};

class ConvertUi : public ::testing::Test {
protected:
  ScratchDir dir;
  std::filesystem::path old_cwd;
  std::unique_ptr<ConvertTestApp> app;

  void SetUp() override {
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    std::filesystem::create_directory(dir.path / "prog");
    const std::string prog = dir / "prog/";
    std::strcpy(program_path, prog.c_str());
    std::strcpy(tempfile_name, (prog + "DOWNLOAD.TMP").c_str());
    filename[0] = '\0';
    download_mode = BCR;
    tv::useTestScreen(80, 25);
    tv::test::reset();
    app = std::make_unique<ConvertTestApp>();
  }

  void TearDown() override {
    EXPECT_EQ(tv::test::pending(), 0u) << "keys left over";
    EXPECT_FALSE(tv::test::queueRanDry()) << "a dialog waited for more input";
    app.reset();
    std::filesystem::current_path(old_cwd);
  }

  std::string Prog(const std::string &name) const { return program_path + name; }

  // Replaces the text of the focused input line and presses Enter.
  static void Enter(const std::string &text) {
    tv::test::pushKey(kbCtrlY);
    tv::test::pushText(text);
    tv::test::pushKey(kbEnter);
  }
  // Checks that a box shows text, then closes it with Esc.
  static void ExpectBox(const std::string &text) {
    tv::test::pushAction([text] { EXPECT_TRUE(tv::test::contains(text)) << text << "\n" << tv::test::screenText(); });
    tv::test::pushKey(kbEsc);
  }
  static void Answer(const std::string &text, ushort key) {
    tv::test::pushAction([text] { EXPECT_TRUE(tv::test::contains(text)) << text << "\n" << tv::test::screenText(); });
    tv::test::pushKey(key);
  }

  // Puts the stand-in checker where the program looks for it.
  static void InstallChecker(const std::string &path) {
    std::filesystem::copy_file(FAKE_CHECKER, path,
                               std::filesystem::copy_options::overwrite_existing);
  }
};
