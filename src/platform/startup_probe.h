#pragma once

#include <QString>

#include <chrono>

class QWidget;

// The start-up benchmark's view into the program (scripts/bench-startup): given "--startup-probe" on the command
// line, the program prints, once its window has painted for the first time, the wall-clock time of that moment and
// the process's peak memory; then, once the view that shows the program settled (the login form) has painted and
// `settleTime` has passed, the peak memory again, and exits. Without the option nothing of this runs.
namespace StartupProbe {

inline constexpr const char *option = "--startup-probe";
// How long the settled view is left running before its peak memory is taken.
inline constexpr std::chrono::milliseconds settleTime{2500};

// True when the option is among the arguments.
bool requested(int argc, char **argv);
// Reports the first paint of `window` or of a view inside it; then reports and exits `settleTime` after the view
// named `settledView` (the window itself or a view inside it) first painted while visible.
void install(QWidget *window, const QString &settledView);

} // namespace StartupProbe
