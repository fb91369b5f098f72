# Configures the project afresh with Tk's header hidden from the search, and
# checks that configuring stops there, saying what is missing and what to install.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTCL_INCLUDE_PATH=... -DTK_INCLUDE_PATH=... -P without_tk.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(REAL_PATH ${TK_INCLUDE_PATH} tk_real)
get_filename_component(parent ${tk_real} DIRECTORY)
set(hidden ${TK_INCLUDE_PATH} ${tk_real} ${parent}/tk ${parent}/tk8.6 ${parent}/tcl ${parent}/tcl8.6)
list(JOIN hidden ";" hidden)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DTOLVANE_TESTS=OFF
          -DTCL_INCLUDE_PATH=${TCL_INCLUDE_PATH} "-DCMAKE_IGNORE_PATH=${hidden}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK_DIR})
if(status EQUAL 0)
  message(FATAL_ERROR "configuring without tk.h succeeded:\n${out}${err}")
endif()
string(REGEX REPLACE "[ \n]+" " " said "${err}")
if(NOT said MATCHES "Tk 8.6's header tk.h or its library was not found.*install tk8.6-dev")
  message(FATAL_ERROR "configuring without tk.h failed without saying so:\n${err}")
endif()
if(out MATCHES "Looking for C\\+\\+ include tk.h")
  message(FATAL_ERROR "configuring went on past the missing tk.h:\n${out}")
endif()
message(STATUS "configuring without tk.h stops with: ${said}")
