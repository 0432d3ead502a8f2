# tds_track_resources(): in the calling folder, tinstall.rc is compiled again
# whenever a file it includes changes: the resource scripts, dialog layouts,
# manifest and pictures, the removal pages (resources/html) and the product
# settings. Each folder that compiles tinstall.rc calls it: source properties
# hold per folder.
function(tds_track_resources)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/*.rc ${PROJECT_SOURCE_DIR}/resources/*.rci
    ${PROJECT_SOURCE_DIR}/resources/*.h ${PROJECT_SOURCE_DIR}/resources/*.manifest
    ${PROJECT_SOURCE_DIR}/resources/*.png)
  file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/html/*)
  list(APPEND files ${pages} ${PROJECT_SOURCE_DIR}/src/product/product_settings.h)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/resources/tinstall.rc PROPERTIES
    OBJECT_DEPENDS "${files}")
endfunction()
