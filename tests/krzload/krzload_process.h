#pragma once
// Runs the built krzload as a process with COM1 naming a given device.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct KrzloadRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// With `shell` given, krzload runs inside that /bin/sh command line, in which
// "$0" is the program and "$@" its arguments (limits, pipes, another user).
inline KrzloadRun run_krzload(const std::string& com1, const std::vector<std::string>& args,
                              const std::filesystem::path& work_dir, const std::string& shell = "") {
    std::filesystem::path out_path = work_dir / "krzload.out";
    std::filesystem::path err_path = work_dir / "krzload.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("COM1=", 0) != 0) env_text.push_back(entry);
    }
    env_text.push_back("COM1=" + com1);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> arg_text = {KRZLOAD_BIN};
    if (!shell.empty()) arg_text = {"/bin/sh", "-c", shell, KRZLOAD_BIN};
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    KrzloadRun run;
    pid_t pid = -1;
    if (posix_spawn(&pid, arg_text[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = read_text(out_path);
    run.err = read_text(err_path);
    return run;
}

inline std::string banner() {
    return std::string("\nQuorvex KRZ 4820 & 5820 O/S and Application Load Tool\nVersion: TPK55017 Build: ") + __DATE__ +
           "\n\n";
}
