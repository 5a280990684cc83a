// Stands in for upload.exe: records its arguments (NUL-separated) in
// upload_args.bin beside itself and exits with the code in upload_exit_code.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
  std::string self = argv[0];
  std::string dir = self.substr(0, self.find_last_of('/') + 1);
  std::ofstream out(dir + "upload_args.bin", std::ios::binary);
  for (int i = 1; i < argc; ++i) out << argv[i] << '\0';
  int code = 0;
  std::ifstream in(dir + "upload_exit_code");
  in >> code;
  return code;
}
