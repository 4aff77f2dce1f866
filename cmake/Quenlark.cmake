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

# Registers the cases of a GoogleTest binary with CTest as "<target>.<Suite>.<Case>".
# Test discovery in this CMake keeps one label value: several labels are joined
# with "-", and `ctest -L <regex>` matches any part of it.
# Further arguments are extra CTest properties of the cases (name value ...).
function(quenlark_register_gtest target timeout default_timeout labels)
  if(NOT timeout)
    set(timeout ${default_timeout})
  endif()
  string(REPLACE ";" "-" joined "${labels}")
  # An empty LABELS value would vanish from the list and shift every
  # following property onto the wrong name, so it is left out when empty.
  set(properties TIMEOUT ${timeout})
  if(joined)
    list(APPEND properties LABELS "${joined}")
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${target}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties} ${ARGN})
endfunction()

# quenlark_add_test(NAME name [NO_GTEST_MAIN] SOURCES files... LIBS targets... [LABELS labels...] [TIMEOUT s]
#                   [RUN_SERIAL])
# RUN_SERIAL: the cases run with no other test beside them.
# NO_GTEST_MAIN: a library in LIBS provides main (e.g. quenlark_gui_test_main).
# A GoogleTest executable whose cases are registered with CTest as "<name>.<Suite>.<Case>".
function(quenlark_add_test)
  cmake_parse_arguments(T "NO_GTEST_MAIN;RUN_SERIAL" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_NO_GTEST_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest Threads::Threads)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  endif()
  quenlark_sanitize(${T_NAME})
  set(extra)
  if(T_RUN_SERIAL)
    set(extra RUN_SERIAL TRUE)
  endif()
  quenlark_register_gtest(${T_NAME} "${T_TIMEOUT}" 120 "${T_LABELS}" ${extra})
endfunction()

# quenlark_add_asan_variant(BASE test [LIBS targets...] [LABELS labels...] [TIMEOUT s])
# A second binary of the core library's test `BASE`, made of the same compiled
# objects but linked against quenlark_core_asan, so that the library runs under
# AddressSanitizer, LeakSanitizer and UBSan without compiling the tests twice.
# Registered as "<BASE>_asan.<Suite>.<Case>" with the label "asan".
function(quenlark_add_asan_variant)
  cmake_parse_arguments(V "" "BASE;TIMEOUT" "LIBS;LABELS" ${ARGN})
  if(NOT TARGET quenlark_core_asan)
    return()
  endif()
  set(name ${V_BASE}_asan)
  add_executable(${name} $<TARGET_OBJECTS:${V_BASE}>)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(${name} PRIVATE quenlark_core_asan ${V_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  list(APPEND V_LABELS asan)
  quenlark_register_gtest(${name} "${V_TIMEOUT}" 180 "${V_LABELS}")
endfunction()

# quenlark_add_fuzz_target(NAME name SOURCES files... LIBS targets... [OPTIONS libFuzzer flags...])
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput, and its seed corpus is
# the folder corpus/<name>/ beside the CMakeLists.txt that adds it (every file
# in it is one input; keep the inputs of fixed faults there).
#  - In the ordinary build the target is linked with a small replay driver and
#    CTest runs every corpus input through it ("fuzz.<name>.replay").
#  - In the fuzz build (QUENLARK_FUZZ, clang with libFuzzer; see scripts/fuzz)
#    it is a libFuzzer binary: CTest replays the corpus ("fuzz.<name>.replay")
#    and fuzzes for QUENLARK_FUZZ_SECONDS ("fuzz.<name>.run", with OPTIONS
#    such as -max_len=4096 added); new inputs go to
#    <build>/fuzz-work/<name>/ and crashing ones to <build>/fuzz-crashes/.
function(quenlark_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;READERS;AREAS;LIBS;OPTIONS" ${ARGN})
  set(target fuzz_${F_NAME})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${F_NAME}: no seed corpus in ${corpus}")
  endif()
  if(QUENLARK_FUZZ OR NOT F_AREAS)
    # READERS: the parser's own sources, compiled into the target in the fuzz build
    # instead of linking the libraries that hold them (AREAS) with all they reach.
    add_executable(${target} ${F_SOURCES} ${F_READERS})
    target_link_libraries(${target} PRIVATE ${F_LIBS})
  else()
    # The ordinary build compiles those libraries anyway: the replay links them.
    add_executable(${target} ${F_SOURCES})
    target_link_libraries(${target} PRIVATE ${F_LIBS} ${F_AREAS})
  endif()
  # A target that compiles a parser's own sources compiles them a few to a step.
  set_target_properties(${target} PROPERTIES QUENLARK_GROUP_SOURCES ON)
  if(QUENLARK_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    if(NOT TARGET quenlark_fuzz_targets)
      add_custom_target(quenlark_fuzz_targets)
    endif()
    add_dependencies(quenlark_fuzz_targets ${target})
    # <build>/fuzz-targets.txt lists every target (written at the end of the
    # configure step), so scripts/fuzz can tell a short list of runs.
    set_property(GLOBAL APPEND PROPERTY QUENLARK_FUZZ_TARGET_NAMES ${F_NAME})
    set(work ${CMAKE_BINARY_DIR}/fuzz-work/${F_NAME})
    set(crashes ${CMAKE_BINARY_DIR}/fuzz-crashes)
    file(MAKE_DIRECTORY ${work} ${crashes})
    add_test(NAME fuzz.${F_NAME}.replay COMMAND ${target} -runs=0 ${corpus})
    add_test(NAME fuzz.${F_NAME}.run
             COMMAND ${target} -max_total_time=${QUENLARK_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                     -print_final_stats=1 -artifact_prefix=${crashes}/${F_NAME}- ${F_OPTIONS} ${work} ${corpus})
    set_tests_properties(fuzz.${F_NAME}.replay fuzz.${F_NAME}.run PROPERTIES LABELS fuzz)
    math(EXPR run_timeout "${QUENLARK_FUZZ_SECONDS} * 3 + 120")
    set_tests_properties(fuzz.${F_NAME}.run PROPERTIES TIMEOUT ${run_timeout})
  else()
    target_link_libraries(${target} PRIVATE quenlark_fuzz_replay)
    quenlark_sanitize(${target})
    add_test(NAME fuzz.${F_NAME}.replay COMMAND ${target} ${corpus})
    set_tests_properties(fuzz.${F_NAME}.replay PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
endfunction()

# Moves the definitions of targets that name a path of the tree or of a built
# target (NAME="/abs/..." or NAME="$<TARGET_FILE:...>") from the compile line to
# a table generated for that target and read at run time: the definition
# becomes quenlarkTestPath("NAME") (cmake/include/QuenlarkTestPaths.h, included
# into every source of the target). The table holds each path relative to the
# build folder, which the binary finds at run time above its own file, so the
# compiled objects of tests and benches, their tables included, are the same in
# every clone and the compiler cache serves them all.
# Called once, after every target is declared.
function(quenlark_paths_at_run_time)
  _quenlark_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(defs ${target} COMPILE_DEFINITIONS)
    if(NOT defs)
      continue()
    endif()
    set(kept "")
    set(rows "")
    foreach(def IN LISTS defs)
      if(def MATCHES "^([A-Za-z_][A-Za-z_0-9]*)=\"((/|\\$<TARGET_FILE:)[^\"]*)\"$")
        set(name ${CMAKE_MATCH_1})
        set(path "${CMAKE_MATCH_2}")
        string(APPEND rows "    {\"${name}\", \"$<PATH:RELATIVE_PATH,${path},${CMAKE_BINARY_DIR}>\"},\n")
        list(APPEND kept "${name}=quenlarkTestPath(\"${name}\")")
      else()
        list(APPEND kept "${def}")
      endif()
    endforeach()
    if(rows STREQUAL "")
      continue()
    endif()
    set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(table ${binary_dir}/${target}_paths.c)
    file(GENERATE OUTPUT ${table} CONTENT
"// Generated by quenlark_paths_at_run_time: the paths ${target} reads at run
// time, relative to the build folder (see QuenlarkTestPaths.h).
#include \"QuenlarkTestPathsTable.h\"

const char *quenlarkTestPath(const char *name) {
  static struct QuenlarkTestPathRow paths[] = {
${rows}  };
  return quenlarkTestPathLookup(paths, sizeof paths / sizeof paths[0], name);
}
")
    target_sources(${target} PRIVATE ${table})
    set_source_files_properties(${table} TARGET_DIRECTORY ${target} PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/include)
    target_compile_options(${target} PRIVATE "SHELL:-include QuenlarkTestPaths.h")
  endforeach()
endfunction()

function(_quenlark_collect_targets dir out)
  get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _quenlark_collect_targets(${sub} below)
    list(APPEND here ${below})
  endforeach()
  set(${out} ${here} PARENT_SCOPE)
endfunction()

# The build's diet for test code: targets under a tests/ folder compile
# without optimisation and with line tables for their own debug information
# (their objects take half the time to build and a fifth of the space; what
# they exercise is the libraries, built as the application ships them, with
# their whole debug information); the stand-ins under tools/ compile at -O1
# with line tables; the benches keep -O2 with line tables only. The
# sanitizer builds of the libraries and the tests run under a sanitizer keep
# the optimisation their sanitizer is tuned for, with line tables only.
# Called once, after every target is declared.
function(quenlark_unoptimised_tests)
  if(QUENLARK_FUZZ OR NOT QUENLARK_TESTS_UNOPTIMISED)
    return()
  endif()
  _quenlark_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    if(target MATCHES "_(asan|tsan)")
      # Line tables are all a sanitizer's report reads.
      target_compile_options(${target} PRIVATE
                             $<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<CONFIG:Debug,RelWithDebInfo>>:-g1>)
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source_dir})
    if(relative MATCHES "(^|/)tests(/|$)")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-O0>
                             $<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<CONFIG:Debug,RelWithDebInfo>>:-g1>)
    elseif(relative MATCHES "^tools(/|$)" AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
      # The stand-ins the tests and the demo talk to: optimised enough for
      # the benches that stream through them, without -O2's cost (the cloud
      # stand-in's Boost.Beast endpoint takes six times as long at -O2 -g).
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-O1 -g1>)
    elseif(relative MATCHES "^bench(/|$)" AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
      # The benches keep -O2, so their figures stay as measured; line tables
      # are all a profile of one needs.
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-g1>)
    endif()
  endforeach()
endfunction()

# Sources compile in groups: each test executable's C++ files, and each GUI
# area's, are included a few at a time by generated group files (the Qt,
# GoogleTest and gateway headers every file parses are then parsed once per
# group, and their templates instantiated and optimised once: a group of four
# takes a third of the time of its files alone at -O0 and three fifths at
# -O2). A group file includes its files by their path relative to it, so
# every clone of one commit writes the same group files and the compiler
# cache serves them. A file that cannot share its group (a name of its own
# file clashes with another's, it has compile settings of its own, or it
# includes its own moc output) is marked with the source property
# QUENLARK_ALONE (its value the reason, which scripts/check-groups lists), or
# found so, and compiles alone. Two files of one group
# must not hold helpers of one name that overload each other: a call in the
# later file can take the earlier file's closer match without a word from
# the compiler. Such helpers get one home or names of their own.
# Other targets (the core and terminal libraries with their sanitizer builds,
# the stand-ins) compile in groups when they set the target property
# QUENLARK_GROUP_SOURCES; the targets that share one folder's sources must
# all set it or none (a grouped file is a header to every target of its
# folder).
# In the fuzz build only the libraries are grouped: it builds no tests.
# Called once, after every target is declared.
# The core's, terminal library's and stand-ins' tests: sixteen to a step take
# about nine tenths of the time of the same files four to a step.
set(QUENLARK_TEST_GROUP_SIZE 16 CACHE STRING "How many of a test executable's files compile in one step")
# The GUI's test files each parse Qt's Quick and test headers and emit their
# own copies of the same inline and template code: eight to a step take two
# thirds of the time of the same files four to a step, sixteen about three
# quarters of eight.
set(QUENLARK_GUI_TEST_GROUP_SIZE 16 CACHE STRING "How many of a GUI test executable's files compile in one step")
# A GUI area's files parse the gateway's and Qt's headers: at -O2, eight to a
# step take about seven tenths of the time of the same files four to a step,
# sixteen about four fifths of eight (a step's memory stays under 2.5 GB).
set(QUENLARK_LIBRARY_GROUP_SIZE 16 CACHE STRING "How many of a GUI area's or a grouped library's files compile in one step")
set(QUENLARK_QML_CACHE_GROUP_SIZE 16)
function(quenlark_grouped_tests)
  _quenlark_collect_targets(${PROJECT_SOURCE_DIR} targets)
  # <build>/compile-groups.txt tells the tools what the compiler sees: each
  # group with its members in order ("group", target, group file, members),
  # each file of a grouped target that compiles alone with its reason
  # ("alone", target, file, reason) and every C++ source of the tree a target
  # compiles ("source", target, file), one tab-separated row each. The build
  # writes a compile command for each member from it, and scripts/check-groups
  # reads it.
  set(manifest "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${source}")
        set(source ${source_dir}/${source})
      endif()
      if(source MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT source MATCHES "^${PROJECT_BINARY_DIR}/")
        string(APPEND manifest "source\t${target}\t${source}\n")
      endif()
    endforeach()
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source_dir})
    get_target_property(flagged ${target} QUENLARK_GROUP_SOURCES)
    if(type STREQUAL "EXECUTABLE" AND relative MATCHES "(^|/)tests(/|$)")
      if(NOT QUENLARK_GROUP_TESTS OR QUENLARK_FUZZ)
        continue()
      endif()
    elseif(type STREQUAL "STATIC_LIBRARY" AND relative STREQUAL "QuenlarkGUI/src"
           AND target MATCHES "^quenlark_[a-z]+$")
      if(NOT QUENLARK_GROUP_AREAS)
        continue()
      endif()
    elseif(flagged AND type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
      if(NOT QUENLARK_GROUP_LIBRARIES)
        continue()
      endif()
    else()
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(grouped "")
    set(qml_caches "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
        continue()
      endif()
      if(source MATCHES "/\\.rcc/qmlcache/.*_qml\\.cpp$")
        list(APPEND qml_caches ${source})
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${source}")
        set(source ${source_dir}/${source})
      endif()
      if(NOT EXISTS ${source} OR NOT source MATCHES "^${PROJECT_SOURCE_DIR}/" OR source MATCHES "^${PROJECT_BINARY_DIR}/")
        continue()
      endif()
      get_source_file_property(alone ${source} TARGET_DIRECTORY ${target} QUENLARK_ALONE)
      get_source_file_property(defs ${source} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      get_source_file_property(opts ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      if(alone OR defs OR opts)
        if(alone)
          set(reason "${alone}")
        else()
          set(reason "compile settings of its own")
        endif()
        string(APPEND manifest "alone\t${target}\t${source}\t${reason}\n")
        continue()
      endif()
      file(STRINGS ${source} own_moc REGEX "^#include \"[A-Za-z0-9_]+\\.moc\"")
      if(own_moc)
        string(APPEND manifest "alone\t${target}\t${source}\tincludes its own moc output\n")
        continue()
      endif()
      list(APPEND grouped ${source})
    endforeach()
    if(NOT grouped)
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE" AND relative MATCHES "^QuenlarkGUI/tests(/|$)")
      set(group_size ${QUENLARK_GUI_TEST_GROUP_SIZE})
    elseif(type STREQUAL "EXECUTABLE" AND relative MATCHES "(^|/)tests(/|$)")
      set(group_size ${QUENLARK_TEST_GROUP_SIZE})
    else()
      set(group_size ${QUENLARK_LIBRARY_GROUP_SIZE})
    endif()
    set(group_dir ${binary_dir}/${target}_groups)
    set(index 0)
    set(members "")
    foreach(source IN LISTS grouped)
      list(APPEND members ${source})
      list(LENGTH members size)
      if(size EQUAL group_size)
        _quenlark_write_test_group(${target} ${group_dir} ${index} "${members}")
        _quenlark_group_row(manifest ${target} ${group_dir}/group_${index}.cpp "${members}")
        math(EXPR index "${index} + 1")
        set(members "")
      endif()
    endforeach()
    if(members)
      _quenlark_write_test_group(${target} ${group_dir} ${index} "${members}")
      _quenlark_group_row(manifest ${target} ${group_dir}/group_${index}.cpp "${members}")
    endif()
    # An area's compiled QML documents (qmlcachegen's byte code, one array in
    # a namespace of its own per document, generated during the build) compile
    # in groups too: each document alone spends its step parsing Qt's private
    # QML header.
    set(members "")
    set(index 0)
    foreach(source IN LISTS qml_caches)
      list(APPEND members ${source})
      list(LENGTH members size)
      if(size EQUAL QUENLARK_QML_CACHE_GROUP_SIZE)
        _quenlark_write_test_group(${target} ${group_dir} qml_${index} "${members}")
        math(EXPR index "${index} + 1")
        set(members "")
      endif()
    endforeach()
    if(members)
      _quenlark_write_test_group(${target} ${group_dir} qml_${index} "${members}")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/compile-groups.txt CONTENT "${manifest}" @ONLY)
  if(CMAKE_EXPORT_COMPILE_COMMANDS AND NOT TARGET quenlark_compile_commands)
    # CMake writes a command for the group files only (their members are
    # headers to it): a command for each member, with its group's flags, is
    # added to compile_commands.json after each configure, so clangd and
    # clang-tidy see every file as the compiler does.
    find_package(Python3 COMPONENTS Interpreter QUIET)
    if(Python3_Interpreter_FOUND)
      set(stamp ${CMAKE_BINARY_DIR}/CMakeFiles/compile_commands_members.stamp)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/compile_commands_members.py
                ${CMAKE_BINARY_DIR}/compile-groups.txt ${CMAKE_BINARY_DIR}/compile_commands.json
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${CMAKE_BINARY_DIR}/compile-groups.txt ${CMAKE_BINARY_DIR}/compile_commands.json
                ${PROJECT_SOURCE_DIR}/cmake/compile_commands_members.py
        COMMENT "Adding a compile command for each grouped file"
        VERBATIM)
      add_custom_target(quenlark_compile_commands ALL DEPENDS ${stamp})
    endif()
  endif()
endfunction()

# Appends a "group" row of the compile-groups manifest to the variable `out`.
function(_quenlark_group_row out target file members)
  list(JOIN members "\t" joined)
  set(${out} "${${out}}group\t${target}\t${file}\t${joined}\n" PARENT_SCOPE)
endfunction()

function(_quenlark_write_test_group target group_dir index members)
  set(file ${group_dir}/group_${index}.cpp)
  set(text "// Generated by quenlark_grouped_tests: one compile step for these files of ${target}.\n")
  foreach(source IN LISTS members)
    file(RELATIVE_PATH path ${group_dir} ${source})
    string(APPEND text "#include \"${path}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
  set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${file})
  # A type of a file's own (unnamed namespace) held by a coroutine frame or a
  # lambda of another: GCC warns of it only when the file is included.
  set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
endfunction()

# quenlark_bench_smoke(TARGET target [ARGS args...] [XVFB] [TIMEOUT s])
# quenlark_bench_smoke(NAME name COMMAND command args... [XVFB] [TIMEOUT s])
# One short round of a bench as a test ("bench_smoke.<name>", label
# bench-smoke), so a bench that cannot run any more fails the tests. Its
# figures are not judged: a run in CI beside other tests measures nothing.
# The bench sees QUENLARK_BENCH_SMOKE=1 and may cut its work further. XVFB:
# on an X server of its own (xvfb-run), for a bench that needs a real window
# system; left out where xvfb-run is missing.
function(quenlark_bench_smoke)
  cmake_parse_arguments(S "XVFB" "TARGET;NAME;TIMEOUT" "ARGS;COMMAND" ${ARGN})
  if(S_TARGET)
    set(name ${S_TARGET})
    set(command $<TARGET_FILE:${S_TARGET}> ${S_ARGS})
  else()
    set(name ${S_NAME})
    set(command ${S_COMMAND})
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 120)
  endif()
  if(S_XVFB)
    find_program(XVFB_RUN xvfb-run)
    if(NOT XVFB_RUN)
      return()
    endif()
    set(command ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb ${command})
  endif()
  add_test(NAME bench_smoke.${name} COMMAND ${command})
  # The bench scripts find the build through QUENLARK_BUILD_DIR.
  set_tests_properties(bench_smoke.${name} PROPERTIES LABELS bench-smoke TIMEOUT ${S_TIMEOUT}
                       ENVIRONMENT "QUENLARK_BENCH_SMOKE=1;QUENLARK_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
