#pragma once

class QWidget;

// The start-up benchmark's view into the program (scripts/bench-startup): given "--startup-probe" on the command
// line, the program prints, once its window has painted for the first time, the wall-clock time of that moment and
// the process's peak memory, and exits at once. Without the option nothing of this runs.
namespace StartupProbe {

inline constexpr const char *option = "--startup-probe";

// True when the option is among the arguments.
bool requested(int argc, char **argv);
// Reports and exits once the first paint of `window` or of a view inside it has reached the screen.
void install(QWidget *window);

} // namespace StartupProbe
