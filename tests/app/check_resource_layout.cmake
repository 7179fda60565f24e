# The program's resources as linked (cmake/VeltaroResources.cmake): the trees of every resource block lie together,
# followed by the data read at start, before any other block's data. A block added without its layout would have
# its tree among its own data again.
# Arguments: -DPROGRAM=<veltaro> -DNM=<nm>
foreach(var PROGRAM NM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

execute_process(COMMAND "${NM}" --numeric-sort "${PROGRAM}" RESULT_VARIABLE status OUTPUT_VARIABLE symbols
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm ended with ${status}: ${err}")
endif()

# The resource arrays in address order, by kind: T(ree), S(tart data), D(ata).
set(kinds "")
string(REGEX MATCHALL "[0-9a-f]+ [rR] _ZL[0-9]+qt_resource_[a-z_]+" arrays "${symbols}")
foreach(array IN LISTS arrays)
  if(array MATCHES "qt_resource_(struct|name)$")
    string(APPEND kinds "T")
  elseif(array MATCHES "qt_resource_data_read_at_start$")
    string(APPEND kinds "S")
  else()
    string(APPEND kinds "D")
  endif()
endforeach()
if(NOT kinds MATCHES "^T+S+D+$")
  message(FATAL_ERROR "resource arrays out of place (T tree, S data read at start, D other data): ${kinds}")
endif()
