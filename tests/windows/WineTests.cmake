# The Windows suites run under Wine, in one session of their own (wine-session beside this file):
# a fixture starts it before the first suite and ends it after the last.
set(wine_session_script ${CMAKE_CURRENT_LIST_DIR}/wine-session)
set(wine_session ${CMAKE_BINARY_DIR}/wine-session)

# The Linux build's line relay plays the far end of the suites' pseudo-terminals.
set(REELTALLY_LINE_RELAY ${CMAKE_SOURCE_DIR}/build/tests/line_relay CACHE FILEPATH
    "The Linux build's line relay, the far end of the Windows suites' pseudo-terminals")
add_test(NAME wine_session_start
         COMMAND ${wine_session_script} start ${wine_session} ${REELTALLY_LINE_RELAY})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
add_test(NAME wine_session_stop COMMAND ${wine_session_script} stop ${wine_session})
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)

# Where the programs find the DLLs they need: Qt's and the compiler's runtime.
set(runtime_dirs "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
foreach(runtime libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(runtime_dir ${runtime_path} DIRECTORY)
  get_filename_component(runtime_dir ${runtime_dir} REALPATH)
  list(APPEND runtime_dirs ${runtime_dir})
endforeach()
list(JOIN runtime_dirs ":" wine_dll_dirs)
# Wine passes no variable whose name begins with QT_ to a Windows program: the suites run on the
# platform the tests' main picks (offscreen), and Qt finds its plugins beside its own DLLs.
set(wine_environment
  "REELTALLY_WINE_DLL_DIRS=${wine_dll_dirs}"
  "REELTALLY_LINE_RELAY=Z:${wine_session}/line-relay")

# The window suites' programs load the package's fonts from beside themselves, as the program does.
include(${CMAKE_SOURCE_DIR}/packaging/windows/Fonts.cmake)
file(COPY ${reeltally_windows_fonts} DESTINATION ${CMAKE_BINARY_DIR}/tests/fonts)

# The line's suite plays the controller with the simulator of the Linux build.
set(REELTALLY_SIMULATOR ${CMAKE_SOURCE_DIR}/build/bin/reeltally-sim CACHE FILEPATH
    "The Linux build's controller simulator, the far end of the Windows line suite's port")

# One test per executable: each start of a Windows program under Wine costs a second or more.
function(reeltally_add_wine_test target kind)
  if(target STREQUAL windows_line)
    add_test(NAME ${target} COMMAND ${wine_session_script} line ${wine_session}
             ${REELTALLY_SIMULATOR} $<TARGET_FILE:${target}>)
  else()
    add_test(NAME ${target}
             COMMAND ${wine_session_script} run ${wine_session} $<TARGET_FILE:${target}>)
  endif()
  set_tests_properties(${target} PROPERTIES
    FIXTURES_REQUIRED wine LABELS ${kind} ENVIRONMENT "${wine_environment}")
endfunction()

# The zip, unpacked, runs without the build's DLLs.
add_test(NAME windows_package
         COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-windows-package.sh ${CMAKE_BINARY_DIR}
                 ${wine_session})
set_tests_properties(windows_package PROPERTIES FIXTURES_REQUIRED wine LABELS package)

# The MSI installed, its program started, upgraded and uninstalled, in a Wine prefix of its own.
add_test(NAME windows_installer
         COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-windows-installer.sh ${CMAKE_BINARY_DIR}
                 ${REELTALLY_SIMULATOR} $<TARGET_FILE:installed_product>)
set_tests_properties(windows_installer PROPERTIES LABELS package TIMEOUT 600)

# The main window at Windows' display scales of 125, 150 and 200 % (Wine's LogPixels) on the
# windows platform, named on the command line, in a session of their own with a screen of
# 3840 x 2160: the 4K screen that 200 % is for, where the window stands at its designed place.
set(scaled_session ${CMAKE_BINARY_DIR}/wine-session-4k)
add_test(NAME wine_4k_session_start
         COMMAND ${CMAKE_COMMAND} -E env REELTALLY_WINE_SCREEN=3840x2160
                 ${wine_session_script} start ${scaled_session})
set_tests_properties(wine_4k_session_start PROPERTIES FIXTURES_SETUP wine_4k TIMEOUT 180)
add_test(NAME wine_4k_session_stop COMMAND ${wine_session_script} stop ${scaled_session})
set_tests_properties(wine_4k_session_stop PROPERTIES FIXTURES_CLEANUP wine_4k)
foreach(percent 125 150 200)
  math(EXPR dpi "96 * ${percent} / 100")
  math(EXPR whole "${percent} / 100")
  math(EXPR hundredths "${percent} % 100")
  add_test(NAME gui_app_at_${percent}_percent
           COMMAND ${wine_session_script} dpi ${scaled_session} ${dpi} $<TARGET_FILE:gui_app>
                   -platform windows --gtest_filter=MainWindowOnTheScreen.*)
  # One scale at a time: each run sets the session's.
  set_tests_properties(gui_app_at_${percent}_percent PROPERTIES
    FIXTURES_REQUIRED wine_4k LABELS gui RESOURCE_LOCK wine_4k_scale
    ENVIRONMENT "${wine_environment};REELTALLY_TEST_SCALE=${whole}.${hundredths}")
endforeach()
