# The host's Windows pieces, cross-built with mingw-w64 (cmake/mingw-w64.cmake)
# and tested under wine: the platform-neutral core they stand on, the
# Windows implementations behind the same interfaces as the Linux ones, and
# their tests. The window itself needs the WebView2 SDK and is not built.

# nlohmann-json is header-only: take Debian's copy without the rest of the
# build machine's /usr/include.
set(_velmor_sysinc "${CMAKE_BINARY_DIR}/sysinc")
file(MAKE_DIRECTORY "${_velmor_sysinc}")
file(CREATE_LINK /usr/include/nlohmann "${_velmor_sysinc}/nlohmann" SYMBOLIC)
add_library(velmor_json INTERFACE)
target_include_directories(velmor_json SYSTEM INTERFACE "${_velmor_sysinc}")

set(S ${CMAKE_SOURCE_DIR})
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

add_library(velmor_win_core STATIC
  ${S}/base/src/os_error.cpp
  ${S}/base/src/text.cpp
  ${S}/shell/src/invoke.cpp
  ${S}/shell/src/windows/system_windows.cpp
  ${S}/src/lib/open_files.cpp
  ${S}/src/lib/commands.cpp
  ${S}/config/src/installer_command.cpp
  ${S}/config/src/platform_windows.cpp)
target_include_directories(velmor_win_core PUBLIC ${S}/base/include ${S}/shell/include ${S}/src/lib/include ${S}/config/include)
target_link_libraries(velmor_win_core PUBLIC velmor_json PRIVATE bcrypt)

add_library(velmor_win STATIC
  ${S}/shell/src/services.cpp
  ${S}/shell/src/single_instance.cpp
  ${S}/shell/src/windows/single_instance_windows.cpp
  ${S}/shell/src/windows/windows_text.cpp
  ${S}/src/lib/file_manager_windows.cpp
  ${S}/config/src/icon_windows.cpp)
target_link_libraries(velmor_win PUBLIC velmor_win_core)
target_link_libraries(velmor_win PRIVATE shell32)

# GoogleTest from Debian's sources, built for Windows.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# Test resources: the program's own icon as icon group 32512, and a made-up
# icon whose transparency lives only in its mask.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_velmor_mask_icon "${CMAKE_BINARY_DIR}/mask_icon.ico")
add_custom_command(OUTPUT "${_velmor_mask_icon}"
  COMMAND ${Python3_EXECUTABLE} ${S}/tests/windows/make_mask_icon.py "${_velmor_mask_icon}"
  DEPENDS ${S}/tests/windows/make_mask_icon.py)
file(TO_NATIVE_PATH "${S}/config/icons/icon.ico" _velmor_app_icon)
configure_file(${S}/tests/windows/test_icons.rc.in "${CMAKE_BINARY_DIR}/test_icons.rc" @ONLY)
set_source_files_properties("${CMAKE_BINARY_DIR}/test_icons.rc" PROPERTIES OBJECT_DEPENDS "${_velmor_mask_icon}")

add_executable(velmor_windows_tests
  ${S}/tests/windows/text_test.cpp
  ${S}/tests/windows/reveal_test.cpp
  ${S}/tests/windows/icon_test.cpp
  ${S}/tests/windows/installer_test.cpp
  ${S}/tests/windows/hand_over_test.cpp
  "${CMAKE_BINARY_DIR}/test_icons.rc")
target_link_libraries(velmor_windows_tests PRIVATE velmor_win gtest_main)
# What a started program sees of its arguments.
add_executable(velmor_argv_echo ${S}/tests/windows/argv_echo.cpp)
target_link_options(velmor_argv_echo PRIVATE -municode)
# One launch of the program as far as the single-instance exchange goes.
add_executable(velmor_instance_probe ${S}/tests/windows/instance_probe.cpp)
target_link_libraries(velmor_instance_probe PRIVATE velmor_win)
target_link_options(velmor_instance_probe PRIVATE -municode)
add_dependencies(velmor_windows_tests velmor_argv_echo velmor_instance_probe)
target_compile_definitions(velmor_windows_tests PRIVATE
  VELMOR_ARGV_ECHO="$<TARGET_FILE_NAME:velmor_argv_echo>"
  VELMOR_INSTANCE_PROBE="$<TARGET_FILE_NAME:velmor_instance_probe>")
add_test(NAME windows_units COMMAND velmor_windows_tests)
