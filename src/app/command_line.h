#pragma once

#include <QString>

#include <optional>

// The program's command line: --help and --version are answered on standard output before anything of the
// interface starts (no window, no display needed). Any other argument is left to the window system's options and
// to the program.
namespace CommandLine {

inline constexpr const char *applicationName = "Veltaro";

inline constexpr const char *caFileOption = "ca-file";

// The exit status when the command line asked for the help or the version, which is then printed; none when
// the program is to start.
std::optional<int> answer(int argc, char *argv[]);

// The file that --ca-file names: certificate authorities (PEM) that the program trusts beside the system's, for a
// back-office whose certificate a private authority signed. Empty when the option is not given.
QString caFile(const QStringList &arguments);

} // namespace CommandLine
