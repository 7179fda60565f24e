#include "command_line.h"
#include "desktop_program.h"

int main(int argc, char *argv[])
{
    // --help and --version answer before the interface starts, so that they work without a display.
    if (const auto status = CommandLine::answer(argc, argv))
        return *status;
    return DesktopProgram::run(argc, argv);
}
