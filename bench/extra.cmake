# The box store benchmark compares against reference engines (Debian's SQLite and LevelDB) and
# checks the raw floor's CRC-32 with zlib.
if(TARGET boxwell_store_bench)
  find_library(TAVIO_SQLITE3_LIB sqlite3)
  find_library(TAVIO_LEVELDB_LIB leveldb)
  find_library(TAVIO_ZLIB_LIB z)
  if(TAVIO_SQLITE3_LIB AND TAVIO_LEVELDB_LIB AND TAVIO_ZLIB_LIB)
    target_link_libraries(boxwell_store_bench PRIVATE ${TAVIO_SQLITE3_LIB} ${TAVIO_LEVELDB_LIB} ${TAVIO_ZLIB_LIB})
  else()
    set_target_properties(boxwell_store_bench PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endif()

# The day memo list benchmark shows widgets.
if(TARGET memo_list_bench AND TARGET tavio_ui)
  target_link_libraries(memo_list_bench PRIVATE tavio_ui)
endif()

# The timeline benchmark paints widgets.
if(TARGET timeline_bench AND TARGET tavio_ui)
  target_link_libraries(timeline_bench PRIVATE tavio_ui)
endif()

# The card media benchmark shows widgets.
if(TARGET card_media_bench AND TARGET tavio_ui)
  target_link_libraries(card_media_bench PRIVATE tavio_ui)
endif()

# The markdown editor benchmark lays out the editor widget.
if(TARGET markdown_editor_bench AND TARGET tavio_ui)
  target_link_libraries(markdown_editor_bench PRIVATE tavio_ui PkgConfig::CMARK_GFM)
endif()

# The sync benchmarks run the stand-in mesh of the tests (its control server and bridge library).
foreach(sync_bench sync_transfer_bench sync_first_pass_bench sync_pass_bench)
  if(TARGET ${sync_bench})
    if(TARGET tavio_test_support AND TARGET tavio_bridge_standin)
      target_link_libraries(${sync_bench} PRIVATE tavio_test_support)
      target_include_directories(${sync_bench} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
      add_dependencies(${sync_bench} tavio_bridge_standin)
    else()
      set_target_properties(${sync_bench} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endif()
endforeach()

# The sync progress benchmark shows the settings page, with the stand-in bridge loaded.
if(TARGET sync_progress_bench AND TARGET tavio_ui)
  target_link_libraries(sync_progress_bench PRIVATE tavio_ui)
  if(TARGET tavio_bridge_standin)
    add_dependencies(sync_progress_bench tavio_bridge_standin)
  endif()
endif()

# The Send-to-Web benchmark runs the app-server and Google stand-ins and the Chromium test page.
if(TARGET webrtc_send_bench)
  if(TARGET tavio_test_support)
    target_link_libraries(webrtc_send_bench PRIVATE tavio_test_support)
    target_include_directories(webrtc_send_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  else()
    set_target_properties(webrtc_send_bench PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endif()

# The media viewers benchmark shows the video viewer with the tests' scripted player.
if(TARGET media_viewers_bench AND TARGET tavio_ui)
  if(TARGET tavio_test_support)
    target_link_libraries(media_viewers_bench PRIVATE tavio_ui tavio_test_support)
  else()
    set_target_properties(media_viewers_bench PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endif()

# The start-up benchmark runs the app's own start-up steps and window.
if(TARGET startup_bench AND TARGET tavio_ui)
  target_link_libraries(startup_bench PRIVATE tavio_ui)
endif()
