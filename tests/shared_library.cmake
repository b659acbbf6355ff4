# SPDX-License-Identifier: MIT
# Checks the built shared library from the outside: it must need nothing but
# the C library (a sanitized build also its sanitizer runtimes) and leave no
# C++ runtime or unwinder symbol undefined, carry the right SONAME, and
# export exactly the public operations of Dazzon (internal steps and
# library-wide state stay hidden).
#
# Run with -P on -DLIBRARY=<path> -DHEADER=<include/dazzon.h> (tests/CMakeLists.txt
# registers it).

cmake_minimum_required(VERSION 3.16)
set(failures "")

# The public operations are the members the header declares DAZZON_API.
file(STRINGS ${HEADER} declarations REGEX "^[ \t]+DAZZON_API ")
set(DAZZON_PUBLIC_OPERATIONS "")
foreach(line ${declarations})
  if(line MATCHES "(operator=|~?[A-Za-z_][A-Za-z0-9_]*)\\(")
    list(APPEND DAZZON_PUBLIC_OPERATIONS "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT DAZZON_PUBLIC_OPERATIONS)
  message(FATAL_ERROR "no DAZZON_API declarations found in ${HEADER}")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -d ${LIBRARY} failed")
endif()

string(REGEX MATCHALL "\\(SONAME\\)[^\n]*\\[([^]]*)\\]" soname_lines "${dynamic}")
string(REGEX REPLACE ".*\\[([^]]*)\\].*" "\\1" soname "${soname_lines}")
if(NOT soname STREQUAL "libdazzon.so.1")
  list(APPEND failures "SONAME is '${soname}', expected libdazzon.so.1")
endif()

string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed_lines "${dynamic}")
set(needed "")
foreach(line ${needed_lines})
  string(REGEX REPLACE ".*\\[([^]]*)\\].*" "\\1" name "${line}")
  # gcc links its sanitizer runtimes into a sanitized shared library.
  if(SANITIZED AND name MATCHES "^lib(a|ub|l|t)san\\.so")
    continue()
  endif()
  list(APPEND needed ${name})
endforeach()
if(NOT needed STREQUAL "libc.so.6")
  list(APPEND failures "NEEDED is '${needed}', expected only libc.so.6")
endif()

# What the library leaves for others to define: nothing of the C++ runtime
# (mangled names: operator new, std::), its exception support or the
# unwinder. Catches what NEEDED cannot where nothing was linked to check it.
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY}
  OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D --undefined-only ${LIBRARY} failed")
endif()
string(REPLACE "\n" ";" undefined_lines "${undefined}")
foreach(line ${undefined_lines})
  if(line MATCHES "@GLIBC_")
    continue()  # the C library's own (__cxa_finalize)
  endif()
  string(REGEX REPLACE "^ *[A-Za-z] +" "" name "${line}")
  if(name MATCHES "^(_Z|__cxa_|__gxx_|_Unwind_)")
    list(APPEND failures "C++ runtime symbol used: ${name}")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D ${LIBRARY} failed")
endif()

string(REPLACE "\n" ";" symbol_lines "${symbols}")
set(exported "")
foreach(line ${symbol_lines})
  # "<address> <type> <name>"; keep the name up to its parameter list. A
  # lower-case type is a local symbol, which the dynamic table may hold but
  # nothing outside can bind to (ld puts the bounds of clang's coverage
  # sections there in some fuzzing builds); u is a global one.
  if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Zu] (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\\(.*$" "" name "${name}")
  string(REGEX REPLACE "^Dazzon::" "" member "${name}")
  if(member STREQUAL name)
    list(APPEND failures "exported symbol outside the class: ${name}")
  else()
    list(APPEND exported "${member}")
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)

foreach(op ${DAZZON_PUBLIC_OPERATIONS})
  if(NOT op IN_LIST exported)
    list(APPEND failures "public operation not exported: ${op}")
  endif()
endforeach()
foreach(member ${exported})
  if(NOT member IN_LIST DAZZON_PUBLIC_OPERATIONS)
    list(APPEND failures "internal member exported: ${member}")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n  " report "${failures}")
  message(FATAL_ERROR "${LIBRARY}:\n  ${report}")
endif()
list(LENGTH exported count)
message(STATUS "${LIBRARY}: SONAME ${soname}, ${count} public operations exported, nothing else")
