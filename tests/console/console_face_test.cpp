// The command-line face and the subcommand line, without a device: what
// reaches stderr and stdout, how questions are answered, the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "console/console_face.h"
#include "tv/consts.h"
#include "tv/tv.h"

namespace {

// A face writing into two memory streams.
struct Captured {
  // open_memstream buffers grow as the face writes; out_buf and out_len are brought up to date on
  // every fflush and fclose.
  explicit Captured(ConsoleSettings s) {
    out = open_memstream(&out_buf, &out_len);
    err = open_memstream(&err_buf, &err_len);
    face = std::make_unique<ConsoleFace>(s, out, err);
  }
  ~Captured() {
    // The face goes first, since it may still write into the streams as it ends.
    face.reset();
    std::fclose(out);
    std::fclose(err);
    std::free(out_buf);
    std::free(err_buf);
  }
  std::string Out() {
    std::fflush(out);
    return std::string(out_buf, out_len);
  }
  std::string Err() {
    std::fflush(err);
    return std::string(err_buf, err_len);
  }
  char *out_buf = nullptr, *err_buf = nullptr;
  size_t out_len = 0, err_len = 0;
  std::FILE *out, *err;
  std::unique_ptr<ConsoleFace> face;
};

// The percentages of a BCR download as the procedure shows them.
void ShowDownload(ConsoleFace &face) {
  // Percentages 0, 3, …, 99 each with two trailing newlines, then a bare 100, as the download
  // procedure sends them.
  auto progress = face.OpenProgress("Reading file");
  progress->ChangeText("Erasing");
  progress->ChangeText("Erasing");  // the same text again: no new line
  progress->ChangeText("Erase ready\nStarting downloading 4065 bytes");
  for (int p = 0; p <= 100; p += 3) progress->ChangeText((std::to_string(p) + " % ready\n\n").c_str());
  progress->ChangeText("100 % ready");
}

// In a pipe a percentage line is written only on reaching a new tens step: 0, then 12 (the first
// at 10 or more), 21, 30, 42, …, 100; a repeated text writes nothing, trailing newlines are
// dropped and an inner newline becomes a space.
TEST(ConsoleFace, ProgressInAPipeIsOneLinePerWholeTenPercent) {
  Captured c({false, false, false});
  ShowDownload(*c.face);
  EXPECT_EQ(c.Err(),
            "Reading file\nErasing\nErase ready Starting downloading 4065 bytes\n"
            "0 % ready\n12 % ready\n21 % ready\n30 % ready\n42 % ready\n51 % ready\n60 % ready\n"
            "72 % ready\n81 % ready\n90 % ready\n100 % ready\n");
  EXPECT_EQ(c.Out(), "");
}

// The settings' first flag set: a terminal.
TEST(ConsoleFace, ProgressOnATerminalIsOneLineUpdatedInPlace) {
  Captured c({true, false, false});
  {
    auto progress = c.face->OpenProgress("Erasing block 10");
    progress->ChangeText("42 % ready\n\n");
  }
  c.face->Message("Device does not respond.", mfError);
  // The shorter text blanks what is left of the longer one; the line is ended
  // when the progress ends, before the message.
  EXPECT_EQ(c.Err(), "\rErasing block 10\r42 % ready      \ndownload: Device does not respond.\n");
}

TEST(ConsoleFace, QuietShowsFailuresAndRepliesOnly) {
  // The quiet flag set: no progress and no confirmation, only the warning and the reply, the reply
  // alone on stdout.
  Captured c({false, true, false});
  ShowDownload(*c.face);
  c.face->Message("Reset was successful.", mfConfirmation);
  c.face->Reply(TRect(5, 5, 60, 12), mfInformation, "ROM checksum       : 7F3A\nExtension checksum : Not present\n");
  c.face->Message("S2 file not valid\nfor this device!", mfWarning);
  EXPECT_EQ(c.Err(), "download: S2 file not valid for this device!\n");
  EXPECT_EQ(c.Out(), "ROM checksum       : 7F3A\nExtension checksum : Not present\n");
}

// 0 needs an end signal, a confirmation or a reply; an error after the end still gives 1, and a
// run that showed nothing gives 1 with its own message.
TEST(ConsoleFace, StatusFollowsWhatTheCommandShowed) {
  struct Case {
    const char *name;
    void (*run)(ConsoleFace &);
    int status;
    const char *err;
  };
  const Case cases[] = {
      {"end beep", [](ConsoleFace &f) { f.DoneSignal(); }, 0, ""},
      {"confirmation", [](ConsoleFace &f) { f.Message("Reset was successful.", mfConfirmation); }, 0,
       "download: Reset was successful.\n"},
      {"reply", [](ConsoleFace &f) { f.Reply(TRect(0, 0, 1, 1), mfInformation, "V1\n"); }, 0, ""},
      {"error after the end beep",
       [](ConsoleFace &f) {
         f.DoneSignal();
         f.Message("Device does not respond.", mfError);
       },
       1, "download: Device does not respond.\n"},
      {"nothing at all (a reader that went silent after KZ)", [](ConsoleFace &) {}, 1,
       "download: stopped before the end\n"},
  };
  for (const Case &k : cases) {
    Captured c({false, false, false});
    k.run(*c.face);
    EXPECT_EQ(c.face->Status(), k.status) << k.name;
    EXPECT_EQ(c.Err(), k.err) << k.name;
  }
}

TEST(ConsoleFace, ReplyThatCannotBeWrittenIsAFailure) {
  // Every write to /dev/full fails, so the reply cannot reach stdout; the face must notice, give
  // status 1 and say so on stderr.
  std::FILE *full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  char *err_buf = nullptr;
  size_t err_len = 0;
  std::FILE *err = open_memstream(&err_buf, &err_len);
  {
    ConsoleFace face({false, false, false}, full, err);
    face.Reply(TRect(5, 5, 60, 12), mfInformation, "ROM version   : R1\nTKL version   : T1\n");
    EXPECT_EQ(face.Status(), 1);
  }
  std::fclose(full);
  std::fclose(err);
  EXPECT_EQ(std::string(err_buf, err_len), "download: the output could not be written\n");
  std::free(err_buf);
}

TEST(ConsoleFace, QuestionsTakeTheSafeAnswerAndRefuseWhatNeedsYes) {
  // erase defaults to No and needs Yes; again defaults to Cancel.
  const Question erase{"Ok to erase interpreter", mfWarning | mfYesButton | mfNoButton, cmNo, cmYes};
  const Question again{"Upload file again?", 0, cmCancel, 0, {7, 9, 36, 17}, {}};
  {
    Captured c({false, false, false});
    EXPECT_EQ(c.face->Ask(again), cmCancel);  // not repeated, and nothing refused
    EXPECT_FALSE(c.face->failed());
    EXPECT_EQ(c.face->Ask(erase), cmNo);
    EXPECT_TRUE(c.face->failed());
    EXPECT_EQ(c.Err(), "download: declined \"Ok to erase interpreter\" (--yes answers Yes)\n");
  }
  {
    // The yes flag set: Yes answers what needs it, yet the repeat question still gets Cancel.
    Captured c({false, false, true});
    EXPECT_EQ(c.face->Ask(erase), cmYes);
    EXPECT_EQ(c.face->Ask(again), cmCancel);  // --yes does not repeat a download
    EXPECT_FALSE(c.face->failed());
    EXPECT_EQ(c.Err(), "");
  }
}

// ---- the command line ------------------------------------------------------

CommandLine Parse(std::vector<std::string> words) {
  // The program name is put first as argv[0]; the pointers point into words, which lives until
  // ParseCommandLine returns.
  words.insert(words.begin(), "download");
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(SubcommandLine, Accepted) {
  // "--" ends the options, so "-file.s2" is the file; the family name is taken in upper case, and
  // a bare "3" is read as a COM port like "COM2".
  CommandLine l = Parse({"load", "--family", "MZN", "--port", "COM2,3,/dev/ttyUSB1", "--port=ttyS9", "--baud=19200",
                         "--yes", "--quiet", "--", "-file.s2"});
  ASSERT_EQ(l.outcome, CommandLine::Outcome::Run) << l.error;
  EXPECT_EQ(l.family, 3);
  EXPECT_EQ(l.baud, 19200);
  EXPECT_TRUE(l.yes && l.quiet);
  EXPECT_EQ(l.file, "-file.s2");
  ASSERT_EQ(l.ports.size(), 4u);
  EXPECT_EQ(l.ports[0].index, 1);
  EXPECT_EQ(l.ports[0].label, "COM2");
  EXPECT_EQ(l.ports[1].index, 2);
  EXPECT_EQ(l.ports[2].path, "/dev/ttyUSB1");
  EXPECT_EQ(l.ports[2].label, "ttyUSB1");
  EXPECT_EQ(l.ports[3].path, "ttyS9");
  EXPECT_EQ(l.ports[3].label, "ttyS9");

  EXPECT_EQ(Parse({"version"}).outcome, CommandLine::Outcome::Run);
  EXPECT_EQ(Parse({"s2sum", "x.s2"}).outcome, CommandLine::Outcome::Run);
  // -h gives Help even after other options.
  EXPECT_EQ(Parse({"reset", "--port", "1", "-h"}).outcome, CommandLine::Outcome::Help);
}

TEST(SubcommandLine, Refused) {
  const std::vector<std::vector<std::string>> lines = {
      {"load"},                                  // no FILE
      {"load", "a.s2", "b.s2"},                  // two
      {"version", "a.s2"},                       // a FILE where none belongs
      {"reset", "--colour"},                     // unknown option
      {"reset", "--family", "xyz"},
      {"reset", "--family"},                     // value missing
      {"time", "--port", "COM5"},                // COM1..COM4 only
      {"time", "--port", "0"},
      {"time", "--port", "1,,2"},                // an empty port
      {"time", "--baud", "fast"},
      {"time", "--baud", "0"},
      {"time", "--yes=no"},
      {"s2sum", "--port", "1", "x.s2"},          // offline
  };
  for (const auto &words : lines) {
    CommandLine l = Parse(words);
    std::string shown;
    for (const std::string &w : words) shown += w + " ";
    EXPECT_EQ(l.outcome, CommandLine::Outcome::Usage) << shown;
    EXPECT_FALSE(l.error.empty()) << shown;
  }
  // Subcommands are matched in lower case only, and an option in the "/D" form is not one.
  EXPECT_FALSE(IsSubcommand("LOAD"));
  EXPECT_FALSE(IsSubcommand("/D"));
}

}  // namespace
