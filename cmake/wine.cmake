# The cross-built programs run under Wine, in a prefix of this build folder's own, quietly, as on a
# Traditional Chinese Windows: its ANSI code page (950) is what openssl.exe reads its arguments in.
# The prefix and the locale are made by scripts/setup-windows.sh; ctest and the build-time test
# discovery both use them.
set(PELLOMIR_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "Wine prefix the Windows tests run in")
if(NOT PELLOMIR_WINE)
    message(FATAL_ERROR "Wine is missing: run scripts/setup-windows.sh")
endif()
set(PELLOMIR_WINE_ENVIRONMENT "WINEPREFIX=${PELLOMIR_WINE_PREFIX}" WINEDEBUG=-all LC_ALL=zh_TW.UTF-8)
set(CMAKE_CROSSCOMPILING_EMULATOR env ${PELLOMIR_WINE_ENVIRONMENT} "${PELLOMIR_WINE}")

# Wine's first process starts the wineserver and Wine's own services, which inherit that process's
# streams: ctest would then wait on them after each test. A fixture starts them once with no streams
# of ctest's, and stops them at the end; every Wine test requires it.
# A test that hangs (a console nobody answers) fails after a while instead of holding up the suite.
set(PELLOMIR_WINE_TEST_PROPERTIES FIXTURES_REQUIRED wine_session TIMEOUT 300)
function(pellomir_wine_session_fixture)
    get_filename_component(wine_folder "${PELLOMIR_WINE}" DIRECTORY)
    find_program(PELLOMIR_WINESERVER wineserver PATHS "${wine_folder}" REQUIRED)
    set(quiet "</dev/null >/dev/null 2>&1")
    add_test(NAME WineSession.Start
             COMMAND sh -c "'${PELLOMIR_WINESERVER}' -p ${quiet}; '${PELLOMIR_WINE}' wineboot ${quiet}")
    set_tests_properties(WineSession.Start PROPERTIES FIXTURES_SETUP wine_session ENVIRONMENT "${PELLOMIR_WINE_ENVIRONMENT}")
    add_test(NAME WineSession.Stop COMMAND sh -c "'${PELLOMIR_WINESERVER}' -k ${quiet}; true")
    set_tests_properties(WineSession.Stop PROPERTIES FIXTURES_CLEANUP wine_session ENVIRONMENT "${PELLOMIR_WINE_ENVIRONMENT}")
endfunction()

# The test programs and what lies beside the program import only DLLs of Windows itself.
function(pellomir_system_imports_test)
    add_test(NAME Deployment.ProgramsImportOnlySystemDlls
             COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${CMAKE_OBJDUMP}"
                     "-DSYSTEM_FOLDER=${PELLOMIR_WINE_PREFIX}/drive_c/windows/system32"
                     "-DPROGRAM_FOLDER=${PELLOMIR_PROGRAM_FOLDER}" "-DTESTS_FOLDER=${CMAKE_BINARY_DIR}/tests"
                     -DPROGRAM=pellomir.exe
                     "-DLOADED_WHEN_NEEDED=comdlg32.dll,shell32.dll,bcrypt.dll,crypt32.dll,winspool.drv"
                     -P "${CMAKE_SOURCE_DIR}/cmake/check_imports.cmake")
    set_tests_properties(Deployment.ProgramsImportOnlySystemDlls PROPERTIES LABELS platform)
endfunction()
