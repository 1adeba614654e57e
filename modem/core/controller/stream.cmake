# The stream layer of cvmdm (kernel-side code) and its tests.  Included from
# modem/core/CMakeLists.txt.
#
#   cvmdm_stream           the stream layer and the descriptor queues
#   cvmdm_stream_standins  stand-ins for the parts of the core it calls that
#                          are not built yet (one file per part)
# It uses the registry (cvmdm_registry) and the country record, optional
# modules and deferred events (cvmdm_country).

set(CVMDM_STREAM_KERNEL_FLAGS
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit -nostdinc++)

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
  ${CMAKE_CURRENT_LIST_DIR}/strm_v90.cpp)

set(CVMDM_STREAM_STANDIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_adapters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_callprog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_dsp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_irq.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_mdm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_qrbhal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin/strm_standin_ring.cpp)

add_library(cvmdm_stream STATIC ${CVMDM_STREAM_SOURCES})
add_library(cvmdm_stream_standins STATIC ${CVMDM_STREAM_STANDIN_SOURCES})
foreach(lib cvmdm_stream cvmdm_stream_standins)
  target_compile_options(${lib} PRIVATE ${CVMDM_STREAM_KERNEL_FLAGS})
  target_link_libraries(${lib} PUBLIC cvmdm_includes cvmdm_registry)
endforeach()
# Each calls the other until the stand-ins are replaced.
target_link_libraries(cvmdm_stream PUBLIC cvmdm_stream_standins)
target_link_libraries(cvmdm_stream_standins PUBLIC cvmdm_stream)

merovia_add_test(NAME cvmdm_stream_tests PREFIX stream
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/fake_sysdep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/fake_qrbhal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/fake_controller.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/status_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sreg_diag_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/connection_test.cpp
  LIBS cvmdm_stream cvmdm_country)
