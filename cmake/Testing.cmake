# One portable test program from every layer's tests/ folder; Win32-only tests go into a second
# program that exists only in the Windows build. Windows test programs run under wine64
# through tools/wine-run.sh, which gives each run a private prefix.
file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*/tests/*.cpp)
list(FILTER test_sources EXCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
list(FILTER test_sources EXCLUDE REGEX "/build[^/]*/")
if(NOT VANDRA_HAVE_SOXR)
  list(FILTER test_sources EXCLUDE REGEX "Soxr[^/]*\\.cpp$")
endif()
# The VST3 instrument's tests come with its library (vst3/CMakeLists.txt), built with the plugin's
# rate conversion and not for the 32-bit core check.
if(NOT VANDRA_HAVE_SOXR OR VANDRA_CORE_ONLY)
  list(FILTER test_sources EXCLUDE REGEX "/vst3/tests/")
endif()
set(portable_tests)
set(win32_tests)
foreach(src ${test_sources})
  if(src MATCHES "Win32[^/]*\\.cpp$")
    list(APPEND win32_tests ${src})
  elseif(src MATCHES "Posix[^/]*\\.cpp$")
    if(NOT WIN32)
      list(APPEND portable_tests ${src})
    endif()
  else()
    list(APPEND portable_tests ${src})
  endif()
endforeach()

if(WIN32 OR VANDRA_CORE_ONLY)
  # Cross builds compile GoogleTest from the sources the googletest package installs.
  set(gtest_src /usr/src/googletest/googletest)
  add_library(gtest STATIC ${gtest_src}/src/gtest-all.cc)
  target_include_directories(gtest PUBLIC ${gtest_src}/include PRIVATE ${gtest_src})
  add_library(gtest_main STATIC ${gtest_src}/src/gtest_main.cc)
  target_link_libraries(gtest_main PUBLIC gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
if(WIN32)
  set(VANDRA_TEST_LAUNCHER ${CMAKE_SOURCE_DIR}/tools/wine-run.sh)
elseif(VANDRA_CORE_ONLY)
  set(VANDRA_TEST_LAUNCHER ${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  find_package(GTest REQUIRED)
  set(VANDRA_TEST_LAUNCHER)
endif()

# Helpers that every layer's tests share: the reader of captured Wine sound, temporary folders,
# the recorders of user messages and traces, a fake MIDI system, the count of allocations made under a condition (its
# replacement of operator new is linked only into programs that use it). Test drivers outside the test programs (the
# program's integration test) link it too.
file(GLOB testsupport_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/testsupport/*.cpp)
if(WIN32)
  list(FILTER testsupport_sources EXCLUDE REGEX "Posix[^/]*\\.cpp$")
else()
  list(FILTER testsupport_sources EXCLUDE REGEX "Win32[^/]*\\.cpp$")
endif()
add_library(vandra_testsupport STATIC ${testsupport_sources})
# The fake MIDI system uses midi/; window pictures for a person to look at are written as PNG
# (ui/PngWriter).
target_link_libraries(vandra_testsupport PUBLIC vandra_midi vandra_ui)

set(VANDRA_TESTDATA ${CMAKE_SOURCE_DIR}/../shared/testdata CACHE PATH "Shared reference data for the tests")

add_executable(vandra_tests ${portable_tests})
target_link_libraries(vandra_tests PRIVATE vandra_all vandra_testsupport GTest::gtest_main)
if(NOT WIN32)
  # The allocation watch sees the C allocation functions too (testsupport/AllocationWrapPosix.cpp).
  target_link_options(vandra_tests PRIVATE
    -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=realloc -Wl,--wrap=free)
endif()
target_compile_definitions(vandra_tests PRIVATE
  VANDRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VANDRA_TESTDATA="${VANDRA_TESTDATA}")
add_test(NAME portable_tests COMMAND ${VANDRA_TEST_LAUNCHER} $<TARGET_FILE:vandra_tests>)
set_tests_properties(portable_tests PROPERTIES TIMEOUT 900)

if(VANDRA_TSAN)
  # ThreadSanitizer runs the concurrency tests only (tools/test-all.sh): a program of just the
  # files that hold one, found by their test names, so the rest is not compiled a second time.
  set(concurrency_tests)
  foreach(src ${portable_tests})
    file(STRINGS ${src} concurrency_lines REGEX "^TEST(_F)?\\([A-Za-z0-9_]*Concurrency")
    if(concurrency_lines)
      list(APPEND concurrency_tests ${src})
    endif()
  endforeach()
  add_executable(vandra_concurrency_tests ${concurrency_tests})
  target_link_libraries(vandra_concurrency_tests PRIVATE vandra_all vandra_testsupport GTest::gtest_main)
  target_link_options(vandra_concurrency_tests PRIVATE
    -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=realloc -Wl,--wrap=free)
  target_compile_definitions(vandra_concurrency_tests PRIVATE
    VANDRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VANDRA_TESTDATA="${VANDRA_TESTDATA}")
endif()

if(WIN32)
  # The ASIO host's tests load this driver through COM from the test prefix's registry. It is
  # built for both targets and never placed beside the program.
  add_library(vandra_test_asio SHARED
    ${CMAKE_SOURCE_DIR}/testsupport/asiodriver/TestAsioDriverWin32.cpp
    ${CMAKE_SOURCE_DIR}/testsupport/asiodriver/TestAsioDriver.def)
  set_target_properties(vandra_test_asio PROPERTIES PREFIX "" OUTPUT_NAME vandra_test_asio)
  target_link_libraries(vandra_test_asio PRIVATE ole32 uuid)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The exports are stdcall: the undecorated names of the .def file stand for them.
    target_link_options(vandra_test_asio PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
endif()

if(WIN32 AND win32_tests)
  add_executable(vandra_win32_tests ${win32_tests})
  add_dependencies(vandra_win32_tests vandra_test_asio)
  # The dialog tests save what they show as PNG pictures.
  target_link_libraries(vandra_win32_tests PRIVATE vandra_all vandra_testsupport GTest::gtest_main)
  # Dialog tests read the program's own templates from Vandra.exe beside them.
  add_dependencies(vandra_win32_tests Vandra)
  target_compile_definitions(vandra_win32_tests PRIVATE
    VANDRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VANDRA_TESTDATA="${VANDRA_TESTDATA}"
    VANDRA_TEST_ASIO_DLL="$<TARGET_FILE:vandra_test_asio>")
  add_test(NAME win32_tests COMMAND ${VANDRA_TEST_LAUNCHER} $<TARGET_FILE:vandra_win32_tests>)
  set_tests_properties(win32_tests PROPERTIES TIMEOUT 900)
  # Window tests on a 1280 x 800 Wine desktop (the size tools/run.sh gives), clicked and typed
  # into through the input queue: the GoogleTest suite `suite`, which has `count` tests. The
  # desktop's launcher does not pass the exit code on: GoogleTest's lines decide.
  function(vandra_on_screen_test name desktop suite count)
    add_test(NAME ${name}
      COMMAND ${VANDRA_TEST_LAUNCHER} explorer /desktop=${desktop},1280x800
              $<TARGET_FILE:vandra_win32_tests> --gtest_filter=${suite}.*)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] ${count} tests"
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\];\\[  SKIPPED \\]")
  endfunction()
  # The editor windows of the real program.
  vandra_on_screen_test(editors_on_screen vandra-editors EditorsOnScreen 3)
  # The main window as a plugin instance's editor in a host's window, two instances at once.
  vandra_on_screen_test(hosted_window_on_screen vandra-hosted HostedMainWindowOnScreen 4)
  # The Kit Settings and note dialogs.
  vandra_on_screen_test(kit_settings_on_screen vandra-kit-settings KitSettingsOnScreen 4)
endif()
