#pragma once

#include <optional>

// The program's command line: --help and --version are answered on standard output before anything of the
// interface starts (no window, no display needed). Any other argument is left to the window system's options and
// to the program.
namespace CommandLine {

inline constexpr const char *applicationName = "Veltaro";

// The exit status when the command line asked for the help or the version, which is then printed; none when
// the program is to start.
std::optional<int> answer(int argc, char *argv[]);

} // namespace CommandLine
