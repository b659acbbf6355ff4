# SPDX-License-Identifier: MIT
# Process-level tests of the pattern file tools.

# The tool tests run the built programs; they learn where from here.
foreach(pair "check_tool_test;dazzon-check" "preview_tool_test;dazzon-preview")
  list(GET pair 0 test_exe)
  list(GET pair 1 tool)
  if(TARGET ${test_exe} AND TARGET ${tool})
    target_compile_definitions(${test_exe} PRIVATE
      DAZZON_TOOL_PATH="$<TARGET_FILE:${tool}>"
      DAZZON_CHECK_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/check")
    add_dependencies(${test_exe} ${tool})
  endif()
endforeach()

# The check tool's tests also test the tools' own text pieces directly; they
# do not depend on the shared library.
foreach(test_exe check_tool_test pattern_reader_test check_bad_files_test)
  if(TARGET ${test_exe} AND TARGET dazzon_pattern_reader)
    target_sources(${test_exe} PRIVATE ${PROJECT_SOURCE_DIR}/tools/common/retcode_names.cpp
      ${PROJECT_SOURCE_DIR}/tools/common/tool_cli.cpp)
    target_link_libraries(${test_exe} PRIVATE dazzon_pattern_reader)
    target_include_directories(${test_exe} PRIVATE ${PROJECT_SOURCE_DIR}/tools/common)
  endif()
endforeach()
if(TARGET check_bad_files_test AND TARGET dazzon-check)
  target_compile_definitions(check_bad_files_test PRIVATE
    DAZZON_TOOL_PATH="$<TARGET_FILE:dazzon-check>"
    DAZZON_CHECK_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/check")
  add_dependencies(check_bad_files_test dazzon-check)
endif()

# The preview test reads the pictures back and places LEDs as the viewer does,
# and holds the preview's word on a failed load to dazzon-check's.
if(TARGET preview_tool_test AND TARGET vboard_viewer)
  target_link_libraries(preview_tool_test PRIVATE vboard_viewer)
endif()
if(TARGET preview_tool_test AND TARGET dazzon-check)
  target_compile_definitions(preview_tool_test PRIVATE DAZZON_CHECK_PATH="$<TARGET_FILE:dazzon-check>")
  add_dependencies(preview_tool_test dazzon-check)
endif()

