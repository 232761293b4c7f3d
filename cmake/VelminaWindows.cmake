# The Windows host (host/windows) is cross-built with mingw-w64 as a project
# of its own inside this build (build/windows), when the cross compiler is
# installed. Its tests join this build's CTest from tests/host_windows.
find_program(VELMINA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(VELMINA_WINE NAMES wine64 wine)
set(VELMINA_WINDOWS_BUILD_DIR "${CMAKE_BINARY_DIR}/windows")
if(NOT VELMINA_MINGW_CXX)
  message(STATUS "mingw-w64 not found: the Windows host is not built")
  return()
endif()

include(ExternalProject)
set(windows_args
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DVELMINA_BUILD_TESTS=${VELMINA_BUILD_TESTS})
if(VELMINA_WINE)
  list(APPEND windows_args -DVELMINA_WINE=${VELMINA_WINE})
endif()
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND windows_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
ExternalProject_Add(velmina_windows
  SOURCE_DIR "${PROJECT_SOURCE_DIR}/host/windows"
  BINARY_DIR "${VELMINA_WINDOWS_BUILD_DIR}"
  CMAKE_ARGS ${windows_args}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
