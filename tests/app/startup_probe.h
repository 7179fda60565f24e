#pragma once

#include <QString>

#include <chrono>

class QWidget;

// The start-up benchmark's view into a program (scripts/bench-startup): once the program's window has painted for
// the first time, it prints the wall-clock time of that moment and the process's peak memory; then, once the view
// that shows the program settled has painted and the settle time has passed, the peak memory again, and ends the
// process. In the suite's one pass ("--check") the settled figures are taken at once, and the process ends with a
// failure status when a figure could not be read.
namespace StartupProbe {

// How long the settled view is left running before its peak memory is taken, by hand.
inline constexpr std::chrono::milliseconds settleTime{2500};

// True when "--check" is among the arguments.
bool checkRequested(int argc, char **argv);
// Reports the first paint of `window` or of a view inside it; then reports and ends the process `settle` after the
// view named `settledView` (the window itself or a view inside it) first painted while visible.
void install(QWidget *window, const QString &settledView, std::chrono::milliseconds settle);

} // namespace StartupProbe
