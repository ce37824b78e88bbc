# A fake mesh bridge library (file name as the app looks for it) for the binding's tests.
add_library(fake_tailscale_bridge SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_tailscale_bridge.c)
set_target_properties(fake_tailscale_bridge PROPERTIES
  OUTPUT_NAME tailscale_bridge PREFIX "" SUFFIX ".dll"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake_bridge)
if(TARGET core_sync_mesh_tailscale_service_itest)
  add_dependencies(core_sync_mesh_tailscale_service_itest fake_tailscale_bridge)
  target_compile_definitions(core_sync_mesh_tailscale_service_itest PRIVATE
    FAKE_BRIDGE_PATH="$<TARGET_FILE:fake_tailscale_bridge>")
endif()
