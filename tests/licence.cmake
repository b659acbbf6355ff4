# SPDX-License-Identifier: MIT
# scripts/spdx.sh --fix on a scratch repository: the licence line lands where
# each kind of file needs it (CI runs the --check on the tree itself).
find_program(DAZZON_GIT git)
if(NOT DAZZON_GIT)
  message(STATUS "git not found: the SPDX script test skipped")
  return()
endif()
add_test(NAME spdx_fix COMMAND ${CMAKE_CURRENT_LIST_DIR}/spdx_fix_test.sh)
