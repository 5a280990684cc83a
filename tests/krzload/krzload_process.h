#pragma once
// Runs the built krzload as a process with COM1 naming a given device.
#include <fcntl.h>
#include <signal.h>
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
    int status = -1;  // exit status, -1 when it did not exit
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts krzload with COM1 naming `com1`, standard output and error in
// krzload.out and krzload.err of `work_dir`, every signal at its default.
// `launcher` goes in front (setpriv and its options, for example); `env`
// entries are added to the environment. Returns the process id, -1 on failure.
inline pid_t start_krzload(const std::string& com1, const std::vector<std::string>& args,
                           const std::filesystem::path& work_dir, const std::vector<std::string>& launcher = {},
                           const std::vector<std::string>& env = {}) {
    std::filesystem::path out_path = work_dir / "krzload.out";
    std::filesystem::path err_path = work_dir / "krzload.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("COM1=", 0) != 0) env_text.push_back(entry);
    }
    env_text.push_back("COM1=" + com1);
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> arg_text = launcher;
    arg_text.push_back(KRZLOAD_BIN);
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a krzload started with start_krzload and collects what it printed.
inline KrzloadRun finish_krzload(pid_t pid, const std::filesystem::path& work_dir) {
    KrzloadRun run;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
        if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
    }
    run.out = read_text(work_dir / "krzload.out");
    run.err = read_text(work_dir / "krzload.err");
    return run;
}

// With `shell` given, krzload runs inside that /bin/sh command line, in which
// "$0" is the program and "$@" its arguments (limits, pipes, another user).
inline KrzloadRun run_krzload(const std::string& com1, const std::vector<std::string>& args,
                              const std::filesystem::path& work_dir, const std::string& shell = "") {
    std::vector<std::string> launcher;
    if (!shell.empty()) launcher = {"/bin/sh", "-c", shell};
    return finish_krzload(start_krzload(com1, args, work_dir, launcher), work_dir);
}

inline std::string banner() {
    return std::string("\nQuorvex KRZ 4820 & 5820 O/S and Application Load Tool\nVersion: TPK55017 Build: ") + __DATE__ +
           "\n\n";
}
