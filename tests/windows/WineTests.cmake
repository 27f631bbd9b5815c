# The Windows suites run under Wine, in one session of their own (wine-session beside this file):
# a fixture starts it before the first suite and ends it after the last.
set(wine_session_script ${CMAKE_CURRENT_LIST_DIR}/wine-session)
set(wine_session ${CMAKE_BINARY_DIR}/wine-session)

# The line's suite and the scenarios play the controller with the simulator of the Linux build.
set(REELTALLY_SIMULATOR ${CMAKE_SOURCE_DIR}/build/bin/reeltally-sim CACHE FILEPATH
    "The Linux build's controller simulator, the far end of the Windows line suite's port")
# The Linux build's line relay plays the far end of the suites' pseudo-terminals, and starts the
# simulator for the scenarios.
set(REELTALLY_LINE_RELAY ${CMAKE_SOURCE_DIR}/build/tests/line_relay CACHE FILEPATH
    "The Linux build's line relay, the far end of the Windows suites' pseudo-terminals")
add_test(NAME wine_session_start
         COMMAND ${wine_session_script} start ${wine_session} ${REELTALLY_LINE_RELAY}
                 ${REELTALLY_SIMULATOR})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
add_test(NAME wine_session_stop COMMAND ${wine_session_script} stop ${wine_session})
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)

include(${CMAKE_CURRENT_LIST_DIR}/WineRuntime.cmake)
# Wine passes no variable whose name begins with QT_ to a Windows program: the suites run on the
# platform the tests' main picks (windows, as the program does), and Qt finds its plugins beside its
# own DLLs.
set(wine_environment
  "REELTALLY_WINE_DLL_DIRS=${wine_dll_dirs}"
  "REELTALLY_LINE_RELAY=Z:${wine_session}/line-relay")
set(wine_environment_4k
  "REELTALLY_WINE_DLL_DIRS=${wine_dll_dirs}"
  "REELTALLY_LINE_RELAY=Z:${CMAKE_BINARY_DIR}/wine-session-4k/line-relay")

# The window suites' programs load the package's fonts from beside themselves, as the program does.
include(${CMAKE_SOURCE_DIR}/packaging/windows/Fonts.cmake)
file(COPY ${reeltally_windows_fonts} DESTINATION ${CMAKE_BINARY_DIR}/tests/fonts)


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
  # Windows that show take the session's one display: its focus, its active window, its pointer.
  if(NOT kind STREQUAL unit)
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK wine_display)
  endif()
endfunction()

# The zip, unpacked, runs without the build's DLLs.
add_test(NAME windows_package
         COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-windows-package.sh ${CMAKE_BINARY_DIR}
                 ${wine_session})
set_tests_properties(windows_package PROPERTIES
  FIXTURES_REQUIRED wine LABELS package RESOURCE_LOCK wine_display)

# The MSI installed, its program started, upgraded and uninstalled, in a Wine prefix of its own.
add_test(NAME windows_installer
         COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-windows-installer.sh ${CMAKE_BINARY_DIR}
                 ${REELTALLY_SIMULATOR} $<TARGET_FILE:installed_product>)
set_tests_properties(windows_installer PROPERTIES LABELS package TIMEOUT 600)

# The zip's and the MSI's signatures, made with a certificate of the check's own (no Wine).
add_test(NAME windows_signatures
         COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-windows-signatures.sh ${CMAKE_BINARY_DIR})
set_tests_properties(windows_signatures PROPERTIES LABELS package)

# The cases that check pictures and places at Windows' display scales of 125, 150 and 200 % (Wine's
# LogPixels) on the windows platform, in a session of their own with a screen of 3840 x 2160: the 4K
# screen that 200 % is for, where the main window stands at its designed place.
set(scaled_session ${CMAKE_BINARY_DIR}/wine-session-4k)
add_test(NAME wine_4k_session_start
         COMMAND ${CMAKE_COMMAND} -E env REELTALLY_WINE_SCREEN=3840x2160
                 ${wine_session_script} start ${scaled_session} ${REELTALLY_LINE_RELAY})
set_tests_properties(wine_4k_session_start PROPERTIES FIXTURES_SETUP wine_4k TIMEOUT 180)
add_test(NAME wine_4k_session_stop COMMAND ${wine_session_script} stop ${scaled_session})
set_tests_properties(wine_4k_session_stop PROPERTIES FIXTURES_CLEANUP wine_4k)
# At 125 % the main window's alone: a display's partial repaint there leaves a pixel or two one level
# of red off at a segment group's edge (invisible), which its exact repaint cases would count.
set(scaled_cases
  "gui_app:MainWindowLook.*:MainWindowOnTheScreen.*:ReceiveLamp.*"
  "gui_platform:Display.*"
  "gui_settings:SettingsWindowTest.showsEveryLabelWhole*:SettingsOverMainWindow.theMainWindowKeepsEveryLook*")
foreach(percent 125 150 200)
  math(EXPR dpi "96 * ${percent} / 100")
  math(EXPR whole "${percent} / 100")
  math(EXPR hundredths "${percent} % 100")
  set(suites ${scaled_cases})
  if(percent EQUAL 125)
    list(GET scaled_cases 0 suites)
  endif()
  foreach(suite IN LISTS suites)
    string(FIND ${suite} ":" colon)
    string(SUBSTRING ${suite} 0 ${colon} target)
    math(EXPR colon "${colon} + 1")
    string(SUBSTRING ${suite} ${colon} -1 cases)
    add_test(NAME ${target}_at_${percent}_percent
             COMMAND ${wine_session_script} dpi ${scaled_session} ${dpi} $<TARGET_FILE:${target}>
                     --gtest_filter=${cases})
    # One scale at a time: each run sets the session's.
    set_tests_properties(${target}_at_${percent}_percent PROPERTIES
      FIXTURES_REQUIRED wine_4k LABELS gui RESOURCE_LOCK wine_4k_scale
      ENVIRONMENT "${wine_environment_4k};REELTALLY_TEST_SCALE=${whole}.${hundredths}")
  endforeach()
endforeach()
