# Lints a man page (PAGE): groff with every warning on must say nothing.
find_program(GROFF groff)
if(NOT GROFF)
  message("SKIPPED: groff is not installed (scripts/install-deps installs groff-base)")
  return()
endif()
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE}:\n${said}")
endif()
