# Sync tests load the stand-in bridge library from their own folder.
include(${CMAKE_SOURCE_DIR}/tests/support/bridge/bridge.cmake)
get_property(tavio_test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
foreach(t IN LISTS tavio_test_targets)
  if(t MATCHES "^core_sync_")
    add_dependencies(${t} tavio_bridge_standin)
  endif()
endforeach()

# The app's core as a headless process, for the multi-process sync test.
add_executable(tavio_sync_driver ${CMAKE_SOURCE_DIR}/tests/core/sync/sync_driver_main.cpp)
target_link_libraries(tavio_sync_driver PRIVATE tavio_core)
target_include_directories(tavio_sync_driver PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_dependencies(tavio_sync_driver tavio_bridge_standin)
if(TARGET core_sync_sync_e2etest)
  add_dependencies(core_sync_sync_e2etest tavio_sync_driver tavio)
  target_compile_definitions(core_sync_sync_e2etest PRIVATE
    SYNC_DRIVER_PATH="$<TARGET_FILE:tavio_sync_driver>" KEYRING_WRAPPER="${TAVIO_KEYRING_WRAPPER}"
    APP_PATH="$<TARGET_FILE:tavio>" APP_DEVICE_SCRIPT="${CMAKE_SOURCE_DIR}/tests/core/sync/app_device.sh")
endif()
