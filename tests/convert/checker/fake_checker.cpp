// Stand-in for the TKL syntax checkers GRAMxxx.EXE in the tests.
//   checker TKLFILE REPORT : a program containing "ERROR" fails with exit code 2
//                            and a report naming the line; otherwise exit 0.
//   checker /? VERFILE     : writes $FAKE_CHECKER_VERSION (if set) into VERFILE;
//                            with $FAKE_CHECKER_PLANT set to "fifo" or to a
//                            path, leaves a FIFO or a link to that path there.
// Every call appends its arguments, one per line, to checker_args.txt in the
// current directory, ending with a line "--".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv) {
  {
    std::ofstream log("checker_args.txt", std::ios::app);
    for (int i = 0; i < argc; ++i) log << argv[i] << '\n';
    log << "--\n";
  }
  if (argc != 3) return 99;
  if (std::strcmp(argv[1], "/?") == 0) {
    if (const char *plant = std::getenv("FAKE_CHECKER_PLANT")) {
      if (std::strcmp(plant, "fifo") == 0) return ::mkfifo(argv[2], 0600) == 0 ? 0 : 4;
      return ::symlink(plant, argv[2]) == 0 ? 0 : 4;
    }
    if (const char *v = std::getenv("FAKE_CHECKER_VERSION")) std::ofstream(argv[2]) << v;
    return 0;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 3;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto at = text.find("ERROR");
  if (at == std::string::npos) return 0;
  int line = 1;
  for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n';
  std::ofstream(argv[2]) << "Syntax error in line " << line << "\n";
  return 2;
}
