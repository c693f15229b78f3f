# Installs the build into a fresh prefix and checks what lands there: both
# programs in bin/, every shipped file in share/plattero/ (where the
# installed program looks for them from its own folder), both manual pages;
# then runs the installed program from another folder.
# Run with -DBUILD_DIR=... -DPREFIX=... -DDATA_FILES=a;b
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(expected bin/plattero bin/plattero-restore share/man/man1/plattero.1 share/man/man1/plattero-restore.1)
foreach(file ${DATA_FILES})
  list(APPEND expected share/plattero/${file})
endforeach()
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(MAKE_DIRECTORY ${PREFIX}/elsewhere)
execute_process(COMMAND ${PREFIX}/bin/plattero --stats NIRGENDS
                WORKING_DIRECTORY ${PREFIX}/elsewhere RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "Die Kartei NIRGENDS gibt es nicht")
  message(FATAL_ERROR "installed plattero --stats: ${rc} ${err}")
endif()
execute_process(COMMAND ${PREFIX}/bin/plattero --help
                WORKING_DIRECTORY ${PREFIX}/elsewhere RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--export")
  message(FATAL_ERROR "installed plattero --help: ${rc} ${out}")
endif()
file(REMOVE_RECURSE ${PREFIX})
