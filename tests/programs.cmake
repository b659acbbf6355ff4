# SPDX-License-Identifier: MIT
# The three programs run as processes under the virtual board's preload
# library; the test learns from here where the programs and the preload are.
if(TARGET programs_test)
  # Replaces queries that the real library cannot make fail, so that the
  # programs' messages for those failures can be seen too.
  add_library(program_query_fakes SHARED ${CMAKE_CURRENT_LIST_DIR}/program_query_fakes.cpp)
  target_include_directories(program_query_fakes PRIVATE ${PROJECT_SOURCE_DIR}/include)

  set(preload "$<TARGET_FILE:dazzon_vboard>")
  if(DAZZON_SANITIZED_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A program instrumented by gcc needs the sanitizer runtimes first in
    # line (clang links them into the program).
    foreach(runtime libasan.so libubsan.so)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
      set(sanitizer_runtimes "${sanitizer_runtimes}${path}:")
    endforeach()
    set(preload "${sanitizer_runtimes}${preload}")
  endif()
  target_compile_definitions(programs_test PRIVATE
    BOARD_INFO_PROGRAM="$<TARGET_FILE:board_info>"
    TEST_DISPLAYS_PROGRAM="$<TARGET_FILE:test_displays>"
    RGB_BARS_DEMO_PROGRAM="$<TARGET_FILE:rgb_bars_demo>"
    VBOARD_PRELOAD="${preload}"
    QUERY_FAKES_LIBRARY="$<TARGET_FILE:program_query_fakes>")
  target_link_libraries(programs_test PRIVATE util)
  add_dependencies(programs_test board_info test_displays rgb_bars_demo dazzon_vboard
                   program_query_fakes)
endif()

# board_info's console routines, tested on their own.
if(TARGET console_test)
  target_sources(console_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/board_info/console.cpp)
  target_include_directories(console_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/board_info)
  target_link_libraries(console_test PRIVATE util)
endif()

if(TARGET viewer_test)
  target_link_libraries(viewer_test PRIVATE vboard_viewer)
  # vboard-view is also run as a process.
  target_compile_definitions(viewer_test PRIVATE VBOARD_VIEW_PATH="$<TARGET_FILE:vboard-view>")
  add_dependencies(viewer_test vboard-view)
endif()
