# Makes a Windows installer from the files that the package installs, the same files as the
# zip's: the per-user one (reeltally.wxs) or, with SCOPE=machine, the per-machine one
# (reeltally-machine.wxs):
#
#   cmake [-DSCOPE=user|machine] [-DVERSION=X.Y.Z] [-DMSI=FILE] [-DWORK=FOLDER]
#         -P <Windows build>/make-msi.cmake
#
# The Windows build's make-msi.cmake sets the rest (its build folder, the maker, the icon, the
# tools) and includes this. VERSION defaults to the project's version, MSI to
# reeltally-VERSION-windows-x64.msi (per user) or reeltally-VERSION-windows-x64-machine.msi in
# the build folder; the files go into WORK/files first (WORK defaults to a folder of the MSI's
# name in the build's msi folder).
if(NOT VERSION)
  set(VERSION ${PROJECT_VERSION})
endif()
if(NOT SCOPE)
  set(SCOPE user)
endif()
if(SCOPE STREQUAL machine)
  set(WXS ${WXS_MACHINE})
  set(SQL_STATEMENTS ${SQL_MACHINE})
  set(suffix -machine)
elseif(SCOPE STREQUAL user)
  set(SQL_STATEMENTS ${SQL_USER})
  set(suffix "")
else()
  message(FATAL_ERROR "SCOPE is user or machine, not ${SCOPE}")
endif()
if(NOT MSI)
  set(MSI ${BUILD_DIR}/reeltally-${VERSION}-windows-x64${suffix}.msi)
endif()
if(NOT WORK)
  get_filename_component(name ${MSI} NAME_WE)
  set(WORK ${BUILD_DIR}/msi/${name})
endif()
set(work ${WORK})
set(files ${work}/files)

file(READ ${WXS} wxs_text)
file(REMOVE_RECURSE ${work})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${files}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE installed ${files}/*)
list(JOIN installed "\n" listing)
file(WRITE ${work}/files.txt "${listing}\n")
# One component for each file, under the installation folder.
execute_process(COMMAND ${WIXL_HEAT} --prefix ${files}/ --directory-ref INSTALLDIR
                        --component-group ProgramFiles --var var.Files --win64
                INPUT_FILE ${work}/files.txt OUTPUT_FILE ${work}/files.wxs
                COMMAND_ERROR_IS_FATAL ANY)
# The product code of this version, the same in every build of it.
string(REGEX MATCH "UpgradeCode=\"{([-0-9A-F]+)}\"" upgrade_code "${wxs_text}")
string(UUID product_code NAMESPACE ${CMAKE_MATCH_1} NAME ${VERSION} TYPE SHA1 UPPER)
# wixl finds the files it packs by paths relative to its working folder only.
file(COPY ${ICON} ${GUARD} DESTINATION ${work})
get_filename_component(icon ${ICON} NAME)
get_filename_component(guard ${GUARD} NAME)
if(SCOPE STREQUAL machine)
  # The guard is ours and runs as SYSTEM: signed before it is packed, as the programs are.
  execute_process(COMMAND ${SIGN} ${work}/${guard} COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${WIXL} --arch x64 -D Version=${VERSION} -D ProductCode={${product_code}}
                        -D Maker=${MAKER} -D Icon=${icon} -D Guard=${guard} -D Files=files
                        -D Win64=yes
                        --output ${MSI} ${WXS} files.wxs
                WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
# What wixl cannot author, added to the MSI it built: a file of SQL statements, one a line (they
# hold semicolons, which a CMake list would split at).
execute_process(
  COMMAND sh -c [[grep -v -e '^--' -e '^$' "$1" | while IFS= read -r statement; do
                    "$2" "$3" -q "$statement" || exit 1; done]]
          sh ${SQL_STATEMENTS} ${MSIBUILD} ${MSI}
  COMMAND_ERROR_IS_FATAL ANY)
# Signed as the programs in it are (the script sign), when a certificate is given.
execute_process(COMMAND ${SIGN} ${MSI} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Wrote ${MSI}")
