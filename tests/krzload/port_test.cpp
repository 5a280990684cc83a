// krzload's serial port as the other programs and users of the machine see
// it: free for the next program whichever way krzload ends, open errors that
// name the device and the reason, low latency where the driver offers it.
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "devsim_process.h"
#include "krzload_process.h"
#include "s2_helpers.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KRZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KRZ_SANITIZED 1
#endif
#endif

namespace {

// How an ordinary user starts krzload here: as it is, or through setpriv when
// the tests run as root (the exclusive mode and the permissions of a tty do
// not bind root). Nothing when that is not possible.
std::optional<std::vector<std::string>> as_ordinary_user() {
    if (geteuid() != 0) return std::vector<std::string>{};
    if (getpwnam("nobody") == nullptr) return std::nullopt;
    for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (access(setpriv, X_OK) == 0) {
            return std::vector<std::string>{setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        }
    }
    return std::nullopt;
}

bool wait_for_text(const std::filesystem::path& path, const std::string& text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (read_text(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits for a krzload started with start_krzload; with a signal, sends it
// once the erase has begun (the port is held then).
KrzloadRun finish_stopped_or_not(pid_t pid, const std::filesystem::path& out, int signal) {
    if (signal) {
        EXPECT_TRUE(wait_for_text(out / "krzload.out", "Erasing Flash ROM block "));
        kill(pid, signal);
    }
    return finish_krzload(pid, out);
}

// Rows that mostly wait on their lines run side by side.
template <class Case, std::size_t N, class Row>
void side_by_side(const Case (&cases)[N], Row row) {
    std::vector<std::thread> threads;
    for (const Case& c : cases) threads.emplace_back([&c, &row] { row(c); });
    for (std::thread& t : threads) t.join();
}

class KrzPort : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string file; // a small application for the 4820
    std::string refused; // one the 4820 refuses

    void SetUp() override {
        char pattern_text[] = "/tmp/krzload-port.XXXXXX";
        ASSERT_NE(mkdtemp(pattern_text), nullptr);
        dir = pattern_text;
        chmod(dir.c_str(), 0755); // the ordinary user reads the S2 files
        std::string text;
        for (std::uint32_t a = 0x200000; a < 0x200100; a += 32) text += s2_line(a, pattern(32, a)) + "\n";
        file = write_file("app.S2", text);
        refused = write_file("other.S2", s2_line(0x210000, ascii("APPLICATION")) + "\n" +
                                             s2_line(0x210010, ascii(";CBPV0100")) + "\n");
        // the signal rows below end krzload with core-dumping signals
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A directory of its own for one row's output.
    std::filesystem::path row_dir(const std::string& name) {
        std::filesystem::path row = dir / name;
        std::filesystem::create_directory(row);
        return row;
    }

    std::string write_file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        chmod((dir / name).c_str(), 0644);
        return (dir / name).string();
    }
    // A terminal whose pty every user may open, as a serial port in the
    // dialout group is for its members.
    static void open_to_all(const DevsimProcess& dev) { chmod(dev.path().c_str(), 0666); }
};

// The exclusive mode krzload puts on its tty is cleared on every way out, so
// the next program of an ordinary user gets the port.
TEST_F(KrzPort, ThePortIsFreeForTheNextProgramWhicheverWayKrzloadEnds) {
    std::optional<std::vector<std::string>> user = as_ordinary_user();
    if (!user) GTEST_SKIP() << "no way to run krzload as an ordinary user here (setpriv, nobody)";
    struct Case {
        const char* name;
        bool refused_file; // the first run ends with a refusal
        int signal;        // the first run is ended by this signal while it waits for an ACK
    };
    const Case cases[] = {
        {"load", false, 0},           {"refusal", true, 0},        {"SIGTERM", false, SIGTERM},
        {"SIGINT", false, SIGINT},    {"SIGHUP", false, SIGHUP},   {"SIGPIPE", false, SIGPIPE},
        {"SIGABRT", false, SIGABRT},
    };
    side_by_side(cases, [&](const Case& c) {
        SCOPED_TRACE(c.name);
        std::filesystem::path out = row_dir(c.name);
        std::vector<std::string> devsim_args;
        if (c.signal) devsim_args = {"--no-ack", "1"}; // the first run waits at its first acknowledgement
        DevsimProcess dev("krz4820", devsim_args);
        ASSERT_TRUE(dev.started()) << dev.error();
        open_to_all(dev);

        pid_t first = start_krzload(dev.path(), {c.refused_file ? refused : file}, out, *user);
        ASSERT_GT(first, 0);
        KrzloadRun run = finish_stopped_or_not(first, out, c.signal);
        if (c.signal) {
            EXPECT_EQ(run.signal, c.signal) << run.out << run.err;
        } else {
            EXPECT_EQ(run.status, c.refused_file ? 1 : 0) << run.err;
        }

        KrzloadRun next = finish_krzload(start_krzload(dev.path(), {file}, out, *user), out);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.err, "");
    });
}

TEST_F(KrzPort, OpenErrorsNameTheDeviceAndTheReason) {
    DevsimProcess locked("krz4820");
    ASSERT_TRUE(locked.started()) << locked.error();
    chmod(locked.path().c_str(), 0000);
    std::optional<std::vector<std::string>> user = as_ordinary_user();
    std::ofstream(dir / "plain.txt") << "text\n";
    struct Case {
        std::string device;
        std::string reason;
        bool ordinary_user;
    };
    const Case cases[] = {
        {(dir / "no-such-tty").string(), "No such file or directory", false},
        {(dir / "plain.txt").string(), "not a serial line", false},
        {dir.string(), "not a serial line", false},
        {"/dev/null", "not a serial line", false},
        {locked.path(), "Permission denied \u2014 add your user to the group that owns the device (often dialout)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        if (c.ordinary_user && !user) {
            std::fprintf(stderr, "row skipped: no way to run krzload as an ordinary user here (setpriv, nobody)\n");
            continue;
        }
        KrzloadRun run = finish_krzload(start_krzload(c.device, {file}, dir, c.ordinary_user ? *user : std::vector<std::string>{}), dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Can't open COM1\n" + c.device + ": " + c.reason + "\n");
        EXPECT_EQ(run.out, banner());
    }
    locked.stop();
    EXPECT_TRUE(locked.transcriptLines().size() <= 1) << "the locked terminal heard something";
}

// Through a stand-in driver that takes TIOCGSERIAL/TIOCSSERIAL: low latency
// is asked for at open and the driver's flags are put back at close, also
// when a signal ends krzload; a port without the request (a pty) still loads.
TEST_F(KrzPort, LowLatencyIsAskedForAndTheFlagsPutBack) {
#ifdef KRZ_SANITIZED
    GTEST_SKIP() << "an LD_PRELOAD stand-in cannot come before the sanitizer's own ioctl";
#endif
    struct Case {
        const char* flags; // the driver's flags at open, hex; nullptr: no stand-in driver
        int signal;
        std::string log;
    };
    const Case cases[] = {
        {"250", 0, "get 250\nset 2250\nset 250\n"},
        {"2250", 0, "get 2250\n"}, // low latency already: nothing to change or put back
        {nullptr, 0, "get failed\n"},
        {"250", SIGTERM, "get 250\nset 2250\nset 250\n"},
    };
    side_by_side(cases, [&](const Case& c) {
        std::string name = std::string(c.flags ? c.flags : "pty") + (c.signal ? "-signal" : "");
        SCOPED_TRACE(name);
        std::filesystem::path out = row_dir(name);
        std::vector<std::string> devsim_args;
        if (c.signal) devsim_args = {"--no-ack", "1"};
        DevsimProcess dev("krz4820", devsim_args);
        ASSERT_TRUE(dev.started()) << dev.error();
        std::filesystem::path log = out / "ioctl.log";
        std::vector<std::string> env = {std::string("LD_PRELOAD=") + KRZ_LATENCY_SHIM, "KRZ_SHIM_LOG=" + log.string()};
        if (c.flags) env.push_back(std::string("KRZ_SHIM_FLAGS=") + c.flags);
        pid_t pid = start_krzload(dev.path(), {file}, out, {}, env);
        ASSERT_GT(pid, 0);
        KrzloadRun run = finish_stopped_or_not(pid, out, c.signal);
        if (c.signal) {
            EXPECT_EQ(run.signal, c.signal);
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
        }
        EXPECT_EQ(read_text(log), c.log);
    });
}

} // namespace
