# Where the Windows programs run under Wine find the DLLs they need: Qt's and the compiler's
# runtime, as a colon-separated list in wine_dll_dirs (for wine-session's REELTALLY_WINE_DLL_DIRS).
set(runtime_dirs "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
foreach(runtime libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(runtime_dir ${runtime_path} DIRECTORY)
  get_filename_component(runtime_dir ${runtime_dir} REALPATH)
  list(APPEND runtime_dirs ${runtime_dir})
endforeach()
list(JOIN runtime_dirs ":" wine_dll_dirs)
