# The Sync panel's tests load the stand-in bridge library from their own folder.
include(${CMAKE_SOURCE_DIR}/tests/support/bridge/bridge.cmake)
get_property(tavio_test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
foreach(t IN LISTS tavio_test_targets)
  if(t MATCHES "^ui_settings_")
    add_dependencies(${t} tavio_bridge_standin)
  endif()
endforeach()

# The pass with another device runs the app's core in a second process (the sync tests' driver).
if(TARGET ui_settings_sync_panel_uitest)
  add_dependencies(ui_settings_sync_panel_uitest tavio_sync_driver)
  target_compile_definitions(ui_settings_sync_panel_uitest PRIVATE
    SYNC_DRIVER_PATH="$<TARGET_FILE:tavio_sync_driver>" KEYRING_WRAPPER="${TAVIO_KEYRING_WRAPPER}")
endif()
