# The modem controller: clModem, its S-registers, result codes, timers and
# command lines; kernel-side code of cvmdm.  Included from
# modem/core/CMakeLists.txt before the module is defined; adds its sources to
# CVMDM_SOURCES.
set(CONTROLLER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/controller)

list(APPEND CVMDM_SOURCES
  controller/adaptive.cpp
  controller/allowlist.cpp
  controller/atcmd.cpp
  controller/atext.cpp
  controller/blacklist.cpp
  controller/commandud.cpp
  controller/comx.cpp
  controller/escape.cpp
  controller/longclock.cpp
  controller/modem.cpp
  controller/results.cpp
  controller/sregs.cpp
  controller/texts.cpp
  controller/textfmt.cpp
  controller/timers.cpp)

# Names the module's code for the controller's tests.
add_library(cvmdm_controller INTERFACE)
target_link_libraries(cvmdm_controller INTERFACE cvmdm_kernel)

# Tests on the kernel layer in virtual time: the controller over a scripted
# stream layer and a scripted port, with the module's registry.
merovia_add_test(NAME controller_tests PREFIX controller
  SOURCES ${CONTROLLER_DIR}/tests/fake_stream.cpp
          ${CONTROLLER_DIR}/tests/textfmt_test.cpp
          ${CONTROLLER_DIR}/tests/results_test.cpp
          ${CONTROLLER_DIR}/tests/commands_test.cpp
          ${CONTROLLER_DIR}/tests/profiles_test.cpp
          ${CONTROLLER_DIR}/tests/calls_test.cpp
          ${CONTROLLER_DIR}/tests/dialogue_test.cpp
          ${CONTROLLER_DIR}/tests/fuzz_atcmd_test.cpp
  LIBS cvmdm_controller)
target_include_directories(controller_tests PRIVATE ${CONTROLLER_DIR})
# The controller's classes carry no type information (kernel-side, no
# RTTI), so the tests cannot use the sanitizer's virtual-pointer check.
target_compile_options(controller_tests PRIVATE -fno-sanitize=vptr)

# The escape sequence over ttyCV in real time, the module started as insmod
# starts it, over the scripted stream layer.
merovia_add_test(NAME controller_tty_tests PREFIX controller.tty
  SOURCES ${CONTROLLER_DIR}/tests/fake_stream.cpp
          ${CONTROLLER_DIR}/tests/escape_tty_test.cpp
          ${CONTROLLER_DIR}/tests/host_termios.cpp
  LIBS cvmdm_controller)
target_include_directories(controller_tty_tests PRIVATE ${CONTROLLER_DIR})
target_compile_options(controller_tty_tests PRIVATE -fno-sanitize=vptr)

# The same interpreter under libFuzzer (fuzz tree): a fresh controller per
# input, inputs up to four 1000-character lines.
merovia_add_fuzzer(NAME fuzz_atcmd
  SOURCES ${CONTROLLER_DIR}/tests/fuzz_atcmd.cpp ${CONTROLLER_DIR}/tests/fake_stream.cpp
  LIBS cvmdm_controller GTest::gtest
  SEEDS ${CONTROLLER_DIR}/tests/fuzz_atcmd_seeds
  OPTIONS -max_len=4096 -dict=${CONTROLLER_DIR}/tests/fuzz_atcmd.dict)
if(TARGET fuzz_atcmd)
  target_include_directories(fuzz_atcmd PRIVATE ${CONTROLLER_DIR})
  target_compile_options(fuzz_atcmd PRIVATE -fno-sanitize=vptr)
endif()

# The controller over the real stream layer, with a recording hardware table.
merovia_add_test(NAME controller_stream_tests PREFIX controller.stream
  SOURCES ${CONTROLLER_DIR}/tests/fake_qrbhal.cpp
          ${CONTROLLER_DIR}/tests/stream_meeting_test.cpp
  LIBS cvmdm_controller cvmdm_stream)
target_include_directories(controller_stream_tests PRIVATE ${CONTROLLER_DIR})
target_compile_options(controller_stream_tests PRIVATE -fno-sanitize=vptr)

# The helper objects (escape detector, allowed numbers, adaptive answer,
# #UD listing, blacklist) in the controller, in virtual time.
merovia_add_test(NAME controller_helpers_tests PREFIX controller.helpers
  SOURCES ${CONTROLLER_DIR}/tests/fake_stream.cpp
          ${CONTROLLER_DIR}/tests/escape_test.cpp
          ${CONTROLLER_DIR}/tests/helpers_test.cpp
          ${CONTROLLER_DIR}/tests/blacklist_test.cpp
  LIBS cvmdm_controller)
target_include_directories(controller_helpers_tests PRIVATE ${CONTROLLER_DIR})
target_compile_options(controller_helpers_tests PRIVATE -fno-sanitize=vptr)

# Host programs over ttyCV as they drive a Hayes modem: chat's dialogue and
# efax's probing, with the modem run as scripts/run starts it.
add_test(NAME controller.programs.hayes
  COMMAND Python3::Interpreter ${CONTROLLER_DIR}/tests/hayes_programs_test.py
          ${CMAKE_SOURCE_DIR}/modem/core/tools/run-modem $<TARGET_FILE:kmodhost> ${LINUX24_MODULE_DIR}
          $<TARGET_FILE:linux24ttyctl>)
set_tests_properties(controller.programs.hayes PROPERTIES LABELS "${MEROVIA_TARGET}" TIMEOUT 180)
