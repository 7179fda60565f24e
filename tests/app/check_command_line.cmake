# Runs the program with --version and --help where no display can be reached: both must answer on standard
# output and exit 0. The program is told to use the X11 platform with no DISPLAY, so a window system started
# before the answer would end the run with an error.
# Arguments: -DPROGRAM=<veltaro> -DVERSION=<version>
foreach(var PROGRAM VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

set(no_display ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb)

execute_process(COMMAND ${no_display} "${PROGRAM}" --version
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "--version ended with ${status}: ${out}${err}")
endif()
if(NOT out STREQUAL "Veltaro ${VERSION}\n")
  message(FATAL_ERROR "--version printed '${out}', expected 'Veltaro ${VERSION}'")
endif()

foreach(option --help -h --help-all)
  execute_process(COMMAND ${no_display} "${PROGRAM}" ${option}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${option} ended with ${status}: ${out}${err}")
  endif()
  foreach(expected "Usage: " "--help" "--version" "Point-of-sale client")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${option} does not say '${expected}':\n${out}")
    endif()
  endforeach()
endforeach()
