# veltaro_resource_layout(<object target>... [READ_AT_START]) places the compiled resources of the given object
# targets (the OUTPUT_TARGETS of qt_add_resources) where the program's link can arrange them.
#
# A resource block is the table of its files' names and places (its tree) and the data of its files. Every look-up
# of a resource reads the tree of every block, and the kernel maps the program's data in blocks of 64 KiB around
# each first read: lying each before its own block's data, the trees kept one such block of every resource block
# resident for a few hundred bytes each. Compiled with a data section each, the trees are linked together, first
# in the program's data (src/app/CMakeLists.txt); READ_AT_START names a block whose data the splash or the login
# form reads while the program starts, which is linked right after them.
function(veltaro_resource_layout)
  cmake_parse_arguments(PARSE_ARGV 0 arg "READ_AT_START" "" "")
  foreach(target IN LISTS arg_UNPARSED_ARGUMENTS)
    target_compile_options(${target} PRIVATE -fdata-sections)
    if(arg_READ_AT_START)
      # rcc names every block's data alike; these take a name of their own, by which the link finds them.
      target_compile_definitions(${target} PRIVATE qt_resource_data=qt_resource_data_read_at_start)
    endif()
  endforeach()
endfunction()

# The symbols of the resources' trees and of the data read at start, in the order the link puts them
# (the mangled names of rcc's arrays, which are static in their files).
set(VELTARO_RESOURCE_LAYOUT_SYMBOLS _ZL18qt_resource_struct _ZL16qt_resource_name _ZL30qt_resource_data_read_at_start)
