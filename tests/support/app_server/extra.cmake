# The app-server stand-in as a process (multi-process tests start it and read its port).
add_executable(tavio_app_server ${CMAKE_SOURCE_DIR}/tests/support/app_server/app_server_main.cpp)
target_link_libraries(tavio_app_server PRIVATE tavio_test_support)
