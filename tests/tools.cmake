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

# The check tool's test also tests the tools' own text pieces directly; they
# do not depend on the library.
if(TARGET check_tool_test)
  target_sources(check_tool_test PRIVATE
    ${PROJECT_SOURCE_DIR}/tools/common/statement_scanner.cpp
    ${PROJECT_SOURCE_DIR}/tools/common/retcode_names.cpp)
  target_include_directories(check_tool_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/common)
endif()

# The preview test reads the pictures back and places LEDs as the viewer does.
if(TARGET preview_tool_test AND TARGET vboard_viewer)
  target_link_libraries(preview_tool_test PRIVATE vboard_viewer)
endif()
