#pragma once

#include <functional>

class MainWindow;

// The program on this desktop's own ports (the settings file, the secret service, the system clock and locale, the
// default handler for addresses, the compiled-in assets, mail and the save dialog), from the application to the end
// of its event loop.
namespace DesktopProgram {

// Runs the program until its window is closed, and gives the event loop's status. `beforeShow`, when given, is
// handed the window once it is built, just before it is first shown.
int run(int &argc, char **argv, const std::function<void(MainWindow &)> &beforeShow = {});

} // namespace DesktopProgram
