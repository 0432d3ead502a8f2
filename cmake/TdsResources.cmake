# The programs' resources.
#
# String tables, dialogs and the removal pages are stored packed: all of them in one LZMA stream,
# and under their own names and languages only where each lies in it
# (scripts/pack_resources.py). Windows still chooses the language of each one;
# platform/resources_win.cpp takes its bytes from the stream.
set(TDS_PACKED_RESOURCES_DIR ${CMAKE_BINARY_DIR}/packed-resources)

# tds_pack_resources(<name> <rc-file> [DEPENDS <files>...]): compiles the string
# tables and dialogs of <rc-file> (and nothing else) on their own and packs them
# into packed_<name>.rc in TDS_PACKED_RESOURCES_DIR, which the resource script
# of a program includes; the target tds_packed_<name> makes it. <rc-file> is
# compiled again when it or one of <files> changes.
function(tds_pack_resources name rc_file)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(P "" "" "DEPENDS" ${ARGN})
  set(dir ${TDS_PACKED_RESOURCES_DIR})
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${dir}/${name}.res
    COMMAND ${CMAKE_RC_COMPILER} -O res -I ${PROJECT_SOURCE_DIR}/src ${rc_file} ${dir}/${name}.res
    DEPENDS ${rc_file} ${P_DEPENDS}
    COMMENT "Compiling the texts of ${name}"
    VERBATIM)
  add_custom_command(OUTPUT ${dir}/packed_${name}.rc ${dir}/${name}.lzma
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/pack_resources.py
      ${dir}/${name}.res ${dir}/packed_${name}.rc ${dir}/${name}.lzma
    DEPENDS ${dir}/${name}.res ${PROJECT_SOURCE_DIR}/scripts/pack_resources.py
    COMMENT "Packing the texts of ${name}"
    VERBATIM)
  add_custom_target(tds_packed_${name} DEPENDS ${dir}/packed_${name}.rc ${dir}/${name}.lzma)
endfunction()

# tds_use_packed_resources(<rc-source> <name> <target>...): in the calling
# folder, the resource script <rc-source> of the programs <target> includes
# packed_<name>.rc; it finds it, is compiled after it and again when it changes.
# Source properties hold per folder.
function(tds_use_packed_resources rc_source name)
  set(dir ${TDS_PACKED_RESOURCES_DIR})
  foreach(target ${ARGN})
    if(TARGET ${target})
      add_dependencies(${target} tds_packed_${name})
    endif()
  endforeach()
  set_property(SOURCE ${rc_source} APPEND PROPERTY INCLUDE_DIRECTORIES ${dir})
  set_property(SOURCE ${rc_source} APPEND PROPERTY OBJECT_DEPENDS
    ${dir}/packed_${name}.rc ${dir}/${name}.lzma)
endfunction()

# The texts of every language of the product (resources/languages.rc).
if(WIN32)
  file(GLOB_RECURSE tds_language_files CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/*/strings.rc ${PROJECT_SOURCE_DIR}/resources/*/dialogs.rc
    ${PROJECT_SOURCE_DIR}/resources/*.rci ${PROJECT_SOURCE_DIR}/resources/*.h)
  file(GLOB tds_page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/html/*)
  tds_pack_resources(languages ${PROJECT_SOURCE_DIR}/resources/languages.rc
    DEPENDS ${tds_language_files} ${tds_page_files} ${PROJECT_SOURCE_DIR}/src/product/product_settings.h)
endif()

# tds_product_resources(<target>...): in the calling folder, the programs
# <target> that compile resources/tinstall.rc (the product's resources) get its
# packed texts, and tinstall.rc is compiled again whenever a file it includes
# changes: the manifest and pictures, the removal pages (resources/html), the
# product settings and the packed texts. Each folder that compiles tinstall.rc
# calls it.
function(tds_product_resources)
  set(rc ${PROJECT_SOURCE_DIR}/resources/tinstall.rc)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/*.rc ${PROJECT_SOURCE_DIR}/resources/*.rci
    ${PROJECT_SOURCE_DIR}/resources/*.h ${PROJECT_SOURCE_DIR}/resources/*.manifest
    ${PROJECT_SOURCE_DIR}/resources/*.png)
  file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/html/*)
  list(APPEND files ${pages} ${PROJECT_SOURCE_DIR}/src/product/product_settings.h)
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${files})
  tds_use_packed_resources(${rc} languages ${ARGN})
endfunction()
