# The modem controller: clModem, its S-registers, result codes, timers and
# command lines; kernel-side code of cvmdm.  Included from
# modem/core/CMakeLists.txt.
set(CONTROLLER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/controller)

set(CONTROLLER_KERNEL_FLAGS
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit)

# The controller's part of the module's sources.
set(CVMDM_CONTROLLER_SOURCES
  ${CONTROLLER_DIR}/atcmd.cpp
  ${CONTROLLER_DIR}/comx.cpp
  ${CONTROLLER_DIR}/modem.cpp
  ${CONTROLLER_DIR}/results.cpp
  ${CONTROLLER_DIR}/sregs.cpp
  ${CONTROLLER_DIR}/texts.cpp
  ${CONTROLLER_DIR}/textfmt.cpp
  ${CONTROLLER_DIR}/timers.cpp)

add_library(cvmdm_controller STATIC ${CVMDM_CONTROLLER_SOURCES})
target_link_libraries(cvmdm_controller PUBLIC cvmdm_includes)
target_compile_options(cvmdm_controller PRIVATE ${CONTROLLER_KERNEL_FLAGS})

# Tests: the controller over a scripted stream layer, a scripted port, the
# real registry and a virtual clock.
merovia_add_test(NAME controller_tests PREFIX controller
  SOURCES ${CONTROLLER_DIR}/tests/controller_sysdep.cpp
          ${CONTROLLER_DIR}/tests/tty_absent.cpp
          ${CONTROLLER_DIR}/tests/fake_stream.cpp
          ${CONTROLLER_DIR}/tests/textfmt_test.cpp
          ${CONTROLLER_DIR}/tests/results_test.cpp
          ${CONTROLLER_DIR}/tests/commands_test.cpp
          ${CONTROLLER_DIR}/tests/profiles_test.cpp
          ${CONTROLLER_DIR}/tests/calls_test.cpp
  LIBS cvmdm_controller cvmdm_registry)
target_include_directories(controller_tests PRIVATE ${CONTROLLER_DIR})
# The controller's classes carry no type information (kernel-side, no
# RTTI), so the tests cannot use the sanitizer's virtual-pointer check.
target_compile_options(controller_tests PRIVATE -fno-sanitize=vptr)

# The controller over the real stream layer, with a recording hardware table.
merovia_add_test(NAME controller_stream_tests PREFIX controller.stream
  SOURCES ${CONTROLLER_DIR}/tests/controller_sysdep.cpp
          ${CONTROLLER_DIR}/tests/tty_absent.cpp
          ${CONTROLLER_DIR}/tests/fake_qrbhal.cpp
          ${CONTROLLER_DIR}/tests/stream_meeting_test.cpp
  LIBS cvmdm_controller cvmdm_stream cvmdm_country cvmdm_registry)
target_include_directories(controller_stream_tests PRIVATE ${CONTROLLER_DIR})
target_compile_options(controller_stream_tests PRIVATE -fno-sanitize=vptr)
