# Installs the build into an empty staging folder (DESTDIR) under the prefix /usr and checks that the program
# lands as a desktop program: the binary, its modules, the desktop entry, the hicolor icon and the AppStream
# metadata, each valid for the desktop's own tools.
# Arguments: -DBUILD_DIR=<build> -DSTAGE=<empty folder to use> -DDESKTOP_ID=<id>
#            -DDESKTOP_FILE_VALIDATE=<tool> -DAPPSTREAMCLI=<tool>
foreach(var BUILD_DIR STAGE DESKTOP_ID DESKTOP_FILE_VALIDATE APPSTREAMCLI)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "" OR "${${var}}" MATCHES "NOTFOUND$")
    message(FATAL_ERROR "${var} not given or not found")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

set(root "${STAGE}/usr")
set(desktop "${root}/share/applications/${DESKTOP_ID}.desktop")
set(icon "${root}/share/icons/hicolor/scalable/apps/${DESKTOP_ID}.svg")
set(metainfo "${root}/share/metainfo/${DESKTOP_ID}.metainfo.xml")
foreach(file "${root}/bin/veltaro" "${desktop}" "${icon}" "${metainfo}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The installed program runs: it answers its version without a display.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY "${root}/bin/veltaro" --version
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT out MATCHES "^Veltaro ")
  message(FATAL_ERROR "the installed program does not run (${status}): ${out}${err}")
endif()
file(GLOB modules "${root}/lib*/veltaro/*.so" "${root}/lib/*/veltaro/*.so")
foreach(module veltaro_web_view veltaro_devices veltaro_secure_store veltaro_camera_scanner)
  string(FIND "${modules}" "/lib${module}.so" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "module ${module} not installed (found: ${modules})")
  endif()
endforeach()

# The entry starts the installed binary and names the installed icon.
file(STRINGS "${desktop}" exec_line REGEX "^Exec=")
file(STRINGS "${desktop}" icon_line REGEX "^Icon=")
if(NOT exec_line STREQUAL "Exec=veltaro" OR NOT icon_line STREQUAL "Icon=${DESKTOP_ID}")
  message(FATAL_ERROR "desktop entry: '${exec_line}', '${icon_line}'")
endif()
file(READ "${metainfo}" meta)
string(FIND "${meta}" "<launchable type=\"desktop-id\">${DESKTOP_ID}.desktop</launchable>" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the metadata does not name the desktop entry")
endif()

execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate:\n${out}${err}")
endif()
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --no-color "${metainfo}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate:\n${out}${err}")
endif()
file(REMOVE_RECURSE "${STAGE}")
