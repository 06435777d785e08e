# The system's and the third parties' headers sit in the compiler's own search path, where no
# layer's include root can hide them, so the probes cannot refuse them by compiling: this reads the
# layers' sources instead. A header in angle brackets with a "." or a "/" in its name is not one of
# C++'s own; each may be included only in the folders that own it:
#
#   folder            owns
set(owners
  "platform/posix/  .*"                   # POSIX, unixODBC, libcurl, libcups, ICU, iconv
  "platform/win32/  .*"                   # Win32, WinHTTP, odbc32, winspool
  "host/win32/      [A-Za-z0-9_]+\\.h"    # the Win32 dialogs
  "platform/        zlib\\.h"             # the decoder both HTTP clients share
  "points/          rapidjson/.*"         # the JSON reader
  "exports/         (stdint|objbase|winver)\\.h"  # the C header, the host's C++ layer, the version
)
#
# Run as `cmake -DROOT=<tree> -P system_headers.cmake`; -DPLANT=<path>:<header> adds one include
# of the header to the file at that path (relative to ROOT, need not exist), which the control
# test uses to show that a refusal is reported.

set(layers common platform host db documents points printing exports)
set(found "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.hpp ${ROOT}/${layer}/*.cpp
       ${ROOT}/${layer}/*.c ${ROOT}/${layer}/*.in)
  foreach(f IN LISTS files)
    file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]+>")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" header "${line}")
      list(APPEND found "${f}:${header}")
    endforeach()
  endforeach()
endforeach()
if(PLANT)
  list(APPEND found "${PLANT}")
endif()

set(refused 0)
foreach(entry IN LISTS found)
  string(FIND "${entry}" ":" colon REVERSE)
  string(SUBSTRING "${entry}" 0 ${colon} f)
  math(EXPR start "${colon} + 1")
  string(SUBSTRING "${entry}" ${start} -1 header)
  if(NOT header MATCHES "[./]")
    continue()  # C++'s own
  endif()
  set(allowed FALSE)
  foreach(owner IN LISTS owners)
    string(REGEX MATCH "^([^ ]+) +(.+)$" _ "${owner}")
    set(folder ${CMAKE_MATCH_1})
    set(pattern ${CMAKE_MATCH_2})
    string(FIND "${f}" "${folder}" at)
    if(at EQUAL 0 AND header MATCHES "^(${pattern})$")
      set(allowed TRUE)
      break()
    endif()
  endforeach()
  if(NOT allowed)
    message("${f} includes <${header}>, which its folder does not own")
    math(EXPR refused "${refused} + 1")
  endif()
endforeach()
if(refused GREATER 0)
  message(FATAL_ERROR "${refused} system header(s) outside their owners")
endif()
