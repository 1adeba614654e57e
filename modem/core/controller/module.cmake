# The module cvmdm: the tty driver, the virtual serial port's entry points
# and the module's start and stop, with every part of the core the module
# carries.  Included from modem/core/CMakeLists.txt after the parts' own
# files and before the module is defined.
set(cvmdm_module_dir ${CMAKE_CURRENT_LIST_DIR})

# Until the hardware layer exists the module carries one idle line in place
# of the stream layer's stand-in without any.
set(cvmdm_standins ${CVMDM_STREAM_STANDIN_SOURCES})
list(REMOVE_ITEM cvmdm_standins ${cvmdm_module_dir}/standin/strm_standin_qrbhal.cpp)
list(APPEND cvmdm_standins ${cvmdm_module_dir}/standin/hw_idle_line.cpp)

list(APPEND CVMDM_SOURCES
  ${REGISTRY_DIR}/registry.cpp
  ${REGISTRY_DIR}/registry_values.cpp
  ${REGISTRY_DIR}/general_params.cpp
  ${REGISTRY_TREE_CPP}
  ${CVMDM_CONTROLLER_SOURCES}
  ${CVMDM_STREAM_SOURCES}
  ${cvmdm_standins}
  ${cvmdm_module_dir}/cvtty.cpp
  ${cvmdm_module_dir}/modem_entry.cpp
  ${cvmdm_module_dir}/module.cpp)

# The host program that runs the modules for real programs (scripts/run).
add_executable(modem-host ${CMAKE_CURRENT_SOURCE_DIR}/tools/modem_host.cpp)
target_link_libraries(modem-host PRIVATE linux24)

# The tty driver with the whole core on the kernel layer, opened through its
# pseudo-terminal.
merovia_add_test(NAME cvtty_tests PREFIX cvmdm.tty
  SOURCES ${cvmdm_module_dir}/tests/cvtty_test.cpp
          ${cvmdm_module_dir}/tests/host_termios.cpp
  LIBS cvmdm_kernel)
