# The Google stand-in as a process of its own (multi-process tests start it and read its port).
add_executable(google_stand_in ${CMAKE_CURRENT_LIST_DIR}/google_stand_in_main.cpp)
target_link_libraries(google_stand_in PRIVATE tavio_test_support)
