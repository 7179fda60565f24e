// The program of the start-up benchmark (scripts/bench-startup): the program as main runs it, on the desktop's own
// ports, with the probe that reports its first paint and, once the login form has painted and settled, its peak
// memory. The floor it is measured against is bench_bare_window.
#include "desktop_program.h"
#include "main_window.h"
#include "startup_probe.h"

using namespace std::chrono_literals;

int main(int argc, char *argv[])
{
    const bool check = StartupProbe::checkRequested(argc, argv);
    return DesktopProgram::run(argc, argv, [check](MainWindow &window) {
        StartupProbe::install(&window, QStringLiteral("login-form"), check ? 0ms : StartupProbe::settleTime);
    });
}
