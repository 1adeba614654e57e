# The stream layer of cvmdm (kernel-side code) and its tests.  Included from
# modem/core/CMakeLists.txt before the module is defined; adds its sources to
# CVMDM_SOURCES: the stream layer, the descriptor queues and, in standin/,
# one stand-in file per part of the core that it calls and that is not built
# yet.  `cvmdm_stream` names the module's code for tests of other parts.

set(CVMDM_STREAM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_conn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_diag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_hw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_proto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_queues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_sreg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_stat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_synt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strm_v90.cpp
  # stand-ins, one member per part
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_adapters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_callprog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_dsp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_irq.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_mdm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_qrbhal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_ring.cpp)

list(APPEND CVMDM_SOURCES ${CVMDM_STREAM_SOURCES})

add_library(cvmdm_stream INTERFACE)
target_link_libraries(cvmdm_stream INTERFACE cvmdm_kernel)

# On the kernel layer in virtual time, with a recording hardware table and a
# fake controller table.
merovia_add_test(NAME cvmdm_stream_tests PREFIX stream
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/fake_qrbhal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/fake_controller.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/status_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sreg_diag_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/connection_test.cpp
  LIBS cvmdm_stream)
