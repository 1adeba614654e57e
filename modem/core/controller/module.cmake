# The module cvmdm: the tty driver, the virtual serial port's entry points
# and the module's start and stop.  Included from modem/core/CMakeLists.txt
# after the other parts' files and before the module is defined; adds its
# sources to CVMDM_SOURCES.
set(cvmdm_module_dir ${CMAKE_CURRENT_LIST_DIR})

# Until the hardware layer exists the module carries one idle line in place
# of the stream layer's stand-in without any.
list(REMOVE_ITEM CVMDM_SOURCES ${cvmdm_module_dir}/standin/strm_standin_qrbhal.cpp)
list(APPEND CVMDM_SOURCES
  ${cvmdm_module_dir}/standin/hw_idle_line.cpp
  ${cvmdm_module_dir}/cvtty.cpp
  ${cvmdm_module_dir}/modem_entry.cpp
  ${cvmdm_module_dir}/module.cpp)

# The tty driver with the whole core on the kernel layer, opened through its
# pseudo-terminal.
merovia_add_test(NAME cvtty_tests PREFIX cvmdm.tty
  SOURCES ${cvmdm_module_dir}/tests/cvtty_test.cpp
          ${cvmdm_module_dir}/tests/host_termios.cpp
  LIBS cvmdm_kernel)

# cvmdm.o itself, loaded and unloaded as insmod and rmmod do.
merovia_add_test(NAME cvmdm_load_tests PREFIX cvmdm.load
  SOURCES ${cvmdm_module_dir}/tests/cvmdm_module_test.cpp
  LIBS linux24)
target_compile_definitions(cvmdm_load_tests PRIVATE CVMDM_MODULE="${LINUX24_MODULE_DIR}/cvmdm.o")
add_dependencies(cvmdm_load_tests cvmdm)

# The module's start, the port without a tty and the controller's timers
# with the core linked in, in virtual time.
merovia_add_test(NAME cvmdm_core_tests PREFIX cvmdm.core
  SOURCES ${cvmdm_module_dir}/tests/module_start_test.cpp
          ${cvmdm_module_dir}/tests/comx_test.cpp
          ${cvmdm_module_dir}/tests/timers_test.cpp
  LIBS cvmdm_kernel)
# The timers carry no type information (kernel-side code).
target_compile_options(cvmdm_core_tests PRIVATE -fno-rtti -fno-sanitize=vptr)

# The run command's modem host, as a terminal program sees it.
add_test(NAME cvmdm.run.run_modem
  COMMAND Python3::Interpreter ${cvmdm_module_dir}/tests/run_modem_test.py
          ${CMAKE_SOURCE_DIR}/modem/core/tools/run-modem $<TARGET_FILE:kmodhost> ${LINUX24_MODULE_DIR}
          $<TARGET_FILE:linux24ttyctl>)
set_tests_properties(cvmdm.run.run_modem PROPERTIES LABELS "${MEROVIA_TARGET}" TIMEOUT 120)

# The AT dialogue over ttyCV with the run command's modem host: exact
# answers of the basic, profile, result-code and call commands, the
# blacklist of a country file built with mkcountry, and chat dialling.
add_test(NAME cvmdm.run.at_dialogue
  COMMAND Python3::Interpreter ${cvmdm_module_dir}/tests/at_dialogue_test.py
          ${CMAKE_SOURCE_DIR}/modem/core/tools/run-modem $<TARGET_FILE:kmodhost> ${LINUX24_MODULE_DIR}
          $<TARGET_FILE:mkcountry> ${cvmdm_module_dir}/tools/usa.country
          $<TARGET_FILE:linux24ttyctl>)
set_tests_properties(cvmdm.run.at_dialogue PROPERTIES LABELS "${MEROVIA_TARGET}" TIMEOUT 180)
