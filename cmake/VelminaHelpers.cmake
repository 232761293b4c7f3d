# Shared build settings and the small functions every area uses, so adding a
# test area, a benchmark or a fuzzer is one line in that area's own folder.

# Designated initializers name only the fields a call sets; the others take
# their defaults on purpose, so that warning would only bury the real ones.
function(velmina_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# Unity builds: a target's sources compile a few at a time as one unit, so
# the heavy headers (Qt, QCoro, nlohmann) are parsed and their templates
# instantiated and optimised once per unit rather than once per file; that
# is most of a cold build's cost. Units are cut by folder, in name order, at
# most a batch of files each: a new file changes only its own folder's units,
# and names private to a file clash only with its folder's, so a file's
# private helpers, fixtures and macros carry names that say what they are.
# GROUP_DEPTH <n> cuts by the first n folders under the target's own
# instead; names private to a file must then differ across that wider group.
# MAX_KB <kb> also closes a unit before the file that would take its
# sources past that size, for code whose memory grows with its size.
# The tests and benches take 32 files a unit (VELMINA_UNITY_BATCH), which
# builds them in two thirds of the time 8 take. The app's libraries are cut
# by their top folder (app/state, app/ui ...) at 32 files a unit
# (VELMINA_APP_UNITY_FILES): most of their 98 folders hold one to four
# files, and each such unit paid the whole headers' cost for them. Cold, at
# 3 jobs and -O2, cutting by top folder at 16 took their units from 95 and
# 1,973 core-seconds (cut by folder at 32) to 69 and 1,619, and the
# heaviest unit from 2.0 GiB to 1.6. At 32 rather than 16 (cold, -Og, 14
# jobs) the two libraries took 49 units instead of 70 and 406
# core-seconds instead of 503, and their Windows build 443 instead of 504;
# the heaviest screens' unit held 1.8 GiB, less than the screens' moc unit
# (1.9 GiB), which CMake writes whatever the cut. The size limit on
# velmina_core (app/CMakeLists.txt) splits app/state's heaviest units. A
# screens' unit's memory follows the headers it reads more than its size or
# count of files, so velmina_ui has no such limit.
# Sources with their own compile definitions stay on their own (CMake
# leaves them out). VELMINA_UNITY=OFF builds file by file.
# velmina_unity(<target> [BATCH <files>] [GROUP_DEPTH <folders>] [MAX_KB <kb>])
option(VELMINA_UNITY "Compile each folder's sources a few at a time as one unit" ON)
set(VELMINA_UNITY_BATCH 32 CACHE STRING "Most source files in one unity unit of the tests and benches")
set(VELMINA_APP_UNITY_FILES 32 CACHE STRING "Most source files in one unity unit of the app's libraries (cut by top folder)")
function(velmina_unity target)
  cmake_parse_arguments(ARG "" "BATCH;GROUP_DEPTH;MAX_KB" "" ${ARGN})
  if(NOT VELMINA_UNITY)
    return()
  endif()
  set(batch ${VELMINA_UNITY_BATCH})
  if(ARG_BATCH)
    set(batch ${ARG_BATCH})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(cpps)
  foreach(source ${sources})
    if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^\\$<")
      get_filename_component(full "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      list(APPEND cpps "${full}")
    endif()
  endforeach()
  list(SORT cpps)
  set(previous_dir "")
  set(count 0)
  set(bytes 0)
  set(unit 0)
  set(max_bytes 0)
  if(ARG_MAX_KB)
    math(EXPR max_bytes "${ARG_MAX_KB} * 1024")
  endif()
  foreach(full ${cpps})
    get_filename_component(dir "${full}" DIRECTORY)
    if(ARG_GROUP_DEPTH)
      file(RELATIVE_PATH rel "${source_dir}" "${dir}")
      string(REPLACE "/" ";" parts "${rel}/")
      list(SUBLIST parts 0 ${ARG_GROUP_DEPTH} parts)
      string(JOIN "/" dir ${parts})
    endif()
    set(size 0)
    if(ARG_MAX_KB)
      file(SIZE "${full}" size)
    endif()
    math(EXPR after "${bytes} + ${size}")
    if(NOT dir STREQUAL previous_dir OR count EQUAL batch
       OR (ARG_MAX_KB AND count GREATER 0 AND after GREATER max_bytes))
      math(EXPR unit "${unit} + 1")
      set(count 0)
      set(bytes 0)
      set(previous_dir "${dir}")
    endif()
    math(EXPR count "${count} + 1")
    math(EXPR bytes "${bytes} + ${size}")
    set_property(SOURCE "${full}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${target}_${unit}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A file's own helper types used in its coroutines' frames are "types with
  # no linkage" once the file is included into a unit; GCC warns about each.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Sub-folders that hold a CMakeLists.txt are picked up on their own: helpers
# working side by side never edit one shared list.
function(velmina_add_subdirectories base)
  file(GLOB children LIST_DIRECTORIES true "${base}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# velmina_moc_without_system_headers()
# Every AUTOMOC target of the project runs moc through
# cmake/moc-without-system-headers.sh (its header says why), handed the
# compiler's own include folders to leave out. Called once every target
# exists.
function(velmina_moc_without_system_headers)
  if(NOT CMAKE_HOST_UNIX OR NOT TARGET Qt6::moc)
    return()
  endif()
  list(JOIN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES ":" compiler_includes)
  set(moc "${CMAKE_BINARY_DIR}/velmina-moc")
  file(GENERATE OUTPUT "${moc}"
    CONTENT "#!/bin/sh\nexec '${PROJECT_SOURCE_DIR}/cmake/moc-without-system-headers.sh' '$<TARGET_FILE:Qt6::moc>' '${compiler_includes}' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${moc}")
      endif()
    endforeach()
    get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${children})
  endwhile()
endfunction()

# velmina_test_code(<target>)
# Test code compiles without optimisation: it is glue around the app's
# libraries, which keep theirs, and at -O0 its heavy units (GoogleTest's
# macros over the app's headers) take half the time to build.
function(velmina_test_code target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# velmina_add_test_area(<area> LIBS <libs…> LABELS <labels…> [NO_QT] [TEST_ARGS <args…>]
#                       [LAUNCHER <command…>] [PLATFORM <qpa>] [RESOURCE_LOCK <lock>]
#                       [PARTS <name=filter…>] [SKIP <tests…>] [OWN_DESKTOP] [COST <n>]
#                       [FOLDERS <folders…>])
# One GoogleTest executable per area, one CTest entry per executable (a
# suite that needs the test server starts it once, not once per test);
# TEST_ARGS are added to that entry's command (an area that splits its
# entry in parts by a filter); PARTS splits a long area into entries run
# side by side (test_<area>_<name>, the rest under test_<area>); SKIP
# leaves tests out of every entry; LAUNCHER runs the binary through another
# command (tests/support/run-in-xvfb), PLATFORM is its Qt platform (offscreen by default);
# RESOURCE_LOCK keeps it from running beside the other entries that name it;
# COST starts a long area's entries before the short ones (a clean build has
# no times of earlier runs for ctest to order by, and a long suite begun
# last is a phase's tail); FOLDERS takes the sources of those folders
# (under the calling list's) instead of its own, so that several areas'
# suites are one program (the Windows build, where each program's link and
# start under Wine cost more than its tests).
function(velmina_add_test_area area)
  cmake_parse_arguments(ARG "NO_QT;OWN_DESKTOP" "PLATFORM;RESOURCE_LOCK;COST" "LIBS;LABELS;TEST_ARGS;LAUNCHER;PARTS;SKIP;FOLDERS" ${ARGN})
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  set(globs "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(ARG_FOLDERS)
    list(TRANSFORM ARG_FOLDERS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE globs)
    list(TRANSFORM globs APPEND "/*.cpp")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  # An area's fixtures that other areas share are a library of their own
  # (tests/CMakeLists.txt), compiled once rather than once per user.
  list(FILTER sources EXCLUDE REGEX "_test_support\\.cpp$")
  set(target test_${area})
  add_executable(${target} ${sources})
  velmina_warnings(${target})
  velmina_unity(${target})
  velmina_test_code(${target})
  if(ARG_NO_QT)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  else()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} velmina_test_support)
    target_precompile_headers(${target} REUSE_FROM velmina_test_support)
    # Most areas' moc unit is empty or small: loading the shared header
    # (a quarter of a gigabyte) cost it 3 s, far more than it saves there.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  # The area's entries: the whole area, or with PARTS each part (name=filter)
  # an entry of its own and the rest under the area's name. SKIP names the
  # tests every entry leaves out.
  set(entries ${target})
  set(left_out_of_${target} ${ARG_SKIP})
  foreach(part IN LISTS ARG_PARTS)
    string(REGEX REPLACE "=.*$" "" name "${part}")
    string(REGEX REPLACE "^[^=]*=" "" filter "${part}")
    list(APPEND entries ${target}_${name})
    set(taken_by_${target}_${name} "${filter}")
    set(left_out_of_${target}_${name} ${ARG_SKIP})
    list(APPEND left_out_of_${target} "${filter}")
  endforeach()
  set(taken_by_${target} "*")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  foreach(entry IN LISTS entries)
    set(filter "${taken_by_${entry}}")
    if(left_out_of_${entry})
      string(JOIN ":" left_out ${left_out_of_${entry}})
      string(APPEND filter "-${left_out}")
    endif()
    set(filter_args "")
    if(NOT filter STREQUAL "*")
      set(filter_args "--gtest_filter=${filter}")
    endif()
    if(ARG_LAUNCHER)
      add_test(NAME ${entry} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${target}> --gtest_brief=1 ${filter_args} ${ARG_TEST_ARGS})
    else()
      # By the target's name, so that a cross build's emulator (Wine) runs it.
      add_test(NAME ${entry} COMMAND ${target} --gtest_brief=1 ${filter_args} ${ARG_TEST_ARGS})
    endif()
    # The suite is told its timeout, to name the test it hangs in before then.
    set(timeout 600)
    set_tests_properties(${entry} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${timeout}
      ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM};VELMINA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;VELMINA_SUITE_TIMEOUT_S=${timeout}")
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(${entry} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    if(ARG_COST)
      set_tests_properties(${entry} PROPERTIES COST ${ARG_COST})
    endif()
    if(WIN32)
      # Cross-built: run under Wine (tests/CMakeLists.txt), all under "native".
      set_tests_properties(${entry} PROPERTIES LABELS "${ARG_LABELS};native" FIXTURES_REQUIRED windows_wine)
      if(ARG_OWN_DESKTOP)
        # A widget suite's windows want the keyboard, which one window of a
        # Wine desktop has at a time. Such suites took turns on the build's
        # prefix, the one desktop, and their turns were most of the Windows
        # suites' time; each entry now has a prefix of its own (its own
        # wineserver and desktop, made by its own start) and runs beside the
        # others.
        set(own_prefix "${CMAKE_BINARY_DIR}/wine-prefix-${entry}")
        set(wine_run "${CMAKE_BINARY_DIR}/wine-run")
        add_test(NAME ${entry}_wine_start COMMAND "${wine_run}" start)
        add_test(NAME ${entry}_wine_stop COMMAND "${wine_run}" stop)
        set_tests_properties(${entry}_wine_start PROPERTIES FIXTURES_SETUP ${entry}_wine LABELS native TIMEOUT 300
          ENVIRONMENT "VELMINA_WINEPREFIX=${own_prefix}")
        set_tests_properties(${entry}_wine_stop PROPERTIES FIXTURES_CLEANUP ${entry}_wine LABELS native
          ENVIRONMENT "VELMINA_WINEPREFIX=${own_prefix}")
        set_tests_properties(${entry} PROPERTIES FIXTURES_REQUIRED ${entry}_wine
          ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM};VELMINA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;VELMINA_WINEPREFIX=${own_prefix}")
      endif()
    endif()
  endforeach()
  if(WIN32)
    add_dependencies(velmina_windows_tests ${target})
    # Qt's own translations: the Windows prefix has none; Debian's (the same
    # Qt release) are read through Wine's Z: drive.
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/qt.conf"
      "[Paths]\nPrefix=Z:${QT6_INSTALL_PREFIX}\nTranslations=Z:/usr/share/qt6/translations\n")
  endif()
endfunction()

# velmina_add_bench(<name> SOURCES <files…> LIBS <libs…>)
function(velmina_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  velmina_warnings(bench_${name})
  velmina_unity(bench_${name})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# velmina_add_fuzzer(<name> SOURCES <files…> LIBS <libs…>)
# Built only by clang with -fsanitize=fuzzer; scripts/fuzz runs each briefly.
function(velmina_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(fuzz_${name} ${ARG_SOURCES})
  # No moc for fuzzers (they hold no QObjects), so no "fuzz_*_autogen" target
  # that scripts/fuzz would take for a fuzzer.
  set_target_properties(fuzz_${name} PROPERTIES AUTOMOC OFF)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/fuzz)
  target_compile_definitions(fuzz_${name} PRIVATE VELMINA_WEB_HOST="${VELMINA_WEB_HOST}"
                             VELMINA_SECOND_WEB_HOST="${VELMINA_SECOND_WEB_HOST}")
endfunction()
