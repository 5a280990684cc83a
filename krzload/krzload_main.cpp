#include "krzload_main.h"

#include <string>

#include "command_line.h"
#include "console.h"
#include "exchange.h"
#include "file_scan.h"
#include "pc/bios.h"
#include "uart_driver.h"

int krzload_main(int argc, char** argv) {
    reset_rings();
    say("\n%s\nVersion: %s Build: %s\n\n", krzload_title, krzload_version, __DATE__);

    CommandLine cl = parse_command_line(argc, argv, krz_err);
    const char* program = argc > 0 && argv[0] ? argv[0] : "krzload";
    if (cl.help) {
        say("%s", help_text(program).c_str());
        return 0;
    }
    if (!cl.have_file) {
        complain("Usage: %s [-p[1|2]] [-b[19200|9600|2400]] <O/S or Application file.S2>\n", program);
        return 1;
    }
    if (!cl.port_supported()) {
        // Only COM1 to COM4 have a BIOS table entry.
        std::string shown = cl.port_char ? std::string(1, cl.port_char) : std::string();
        complain("Port '%s' not supported, use 1 to 4\n", shown.c_str());
        return 1;
    }

    com_base = get_port_address(cl.port_index);
    if (com_base == 0) {
        complain("Can't open COM%d\n", cl.port_index + 1);
        std::string problem = pc::com_open_problem(cl.port_index);
        if (!problem.empty()) complain("%s\n", problem.c_str());
        return 1;
    }

    std::FILE* file = std::fopen(cl.file_name.c_str(), "r");
    if (!file) {
        complain("Can't open %s\n", cl.file_name.c_str());
        return 1;
    }
    // A damaged record would be found only half-way through the load, after
    // the flash was erased: look at every one before anything is sent.
    if (long bad_line = first_bad_s2_line(file)) {
        complain("%s: line %ld is not a valid S2 record\n", cl.file_name.c_str(), bad_line);
        std::fclose(file);
        return 1;
    }
    std::rewind(file);
    LoadJob job;
    job.port_index = cl.port_index;
    job.baud = cl.baud;
    job.file_name = cl.file_name;
    job.identity = identification_scan(file);
    std::rewind(file);
    job.file = file;
    return run_exchange(job);
}
