# Shared CMake helpers of the Quenlark tree.

# Adds every immediate subfolder of the current source folder that holds a
# CMakeLists.txt, in name order. Each folder owns its own build rules.
function(quenlark_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt
       AND NOT child MATCHES "^build")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Adds AddressSanitizer and UndefinedBehaviorSanitizer to a target when the
# QUENLARK_SANITIZE option is on.
function(quenlark_sanitize target)
  if(QUENLARK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# quenlark_add_test(NAME name [NO_GTEST_MAIN] SOURCES files... LIBS targets... [LABELS labels...] [TIMEOUT s])
# NO_GTEST_MAIN: a library in LIBS provides main (e.g. quenlark_gui_test_main).
# A GoogleTest executable whose cases are registered with CTest as "<name>.<Suite>.<Case>".
function(quenlark_add_test)
  cmake_parse_arguments(T "NO_GTEST_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_NO_GTEST_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest Threads::Threads)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  endif()
  quenlark_sanitize(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_NAME}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
