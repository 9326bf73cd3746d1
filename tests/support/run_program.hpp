// Runs the kerbside program as a tester would, and reads what it printed.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kerbside::testing {

struct Outcome {
    int status = -1;    // exit status; -1 when it did not exit normally
    std::string output; // standard output and error together
};

// `args` go to the shell as written (paths the tests made themselves).
inline Outcome run_kerbside(const std::string& args) {
    std::string cmd = std::string(KERBSIDE_BINARY) + " " + args + " 2>&1";
    Outcome r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace kerbside::testing
