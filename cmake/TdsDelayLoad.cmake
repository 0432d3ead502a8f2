# The Windows libraries that the programs import but Windows does not keep among
# its KnownDLLs. A library in a static import table is looked for first in the
# folder of the exe (for an installer: the user's Downloads folder) before any
# code of ours runs, so these are delay-loaded instead: each name below becomes
# an import target of that name whose import library is a delay-load library
# made here from the toolchain's own, and every target_link_libraries() naming
# the library gets it. The delay-load hook (src/platform/dll_win.cpp)
# then loads the library by full path from the system folder on first use.
#
# The product check tests/product/test_product_exe.py holds the import table of
# tinstall.exe to KnownDLLs (and comctl32, which the manifest redirects).
set(TDS_DELAY_LOADED_LIBRARIES crypt32 urlmon uxtheme version wininet wintrust)

if(NOT WIN32)
  return()
endif()

set(tds_delay_dir ${CMAKE_BINARY_DIR}/delay-load)
file(MAKE_DIRECTORY ${tds_delay_dir})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # 32-bit symbols carry the stdcall decoration (_Name@8); the library's export has none.
  set(tds_symbol_prefix "_")
  set(tds_kill_at --kill-at)
else()
  set(tds_symbol_prefix "")
  set(tds_kill_at)
endif()

foreach(name ${TDS_DELAY_LOADED_LIBRARIES})
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${name}.a
    OUTPUT_VARIABLE import_library OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_NM} ${import_library}
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # Every function the import library offers (its code thunks, " T "); data
  # exports cannot be delay-loaded and are left out.
  string(REGEX MATCHALL "[0-9a-fA-F]+ T ${tds_symbol_prefix}[A-Za-z_][A-Za-z0-9_@]*" thunks "${symbols}")
  # The comment line changes with the way the library is made, so that a build
  # folder made before makes it again.
  set(definition "; delay-load library, 32-bit stubs kept as data\nLIBRARY ${name}.dll\nEXPORTS\n")
  foreach(thunk ${thunks})
    string(REGEX REPLACE "^[0-9a-fA-F]+ T ${tds_symbol_prefix}" "" function "${thunk}")
    string(APPEND definition "  ${function}\n")
  endforeach()
  if(NOT thunks)
    message(FATAL_ERROR "no functions found in ${import_library}")
  endif()
  # Made again only when the toolchain's library changed, so that a new
  # configuration relinks nothing.
  set(def ${tds_delay_dir}/${name}.def)
  set(delay_library ${tds_delay_dir}/lib${name}.a)
  file(WRITE ${def}.new "${definition}")
  configure_file(${def}.new ${def} COPYONLY)
  if(NOT EXISTS ${delay_library} OR ${def} IS_NEWER_THAN ${delay_library})
    execute_process(COMMAND ${CMAKE_DLLTOOL} ${tds_kill_at} --input-def ${def}
        --dllname ${name}.dll --output-delaylib ${delay_library}
      COMMAND_ERROR_IS_FATAL ANY)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      # The 32-bit linker drops the code section of an import library member
      # that no one calls by its plain name, taking it for an unused jump stub:
      # a call through __imp_ (every dllimport declaration) would then find a
      # null import slot, since a delay-load slot points into that very code
      # until the first call binds it. A code section is what the linker looks
      # for, so the stubs move to a section of plain data that the linker
      # script still places in .text.
      execute_process(COMMAND ${CMAKE_OBJCOPY}
          --rename-section .text=.text$tdsdelay,alloc,load,readonly,data,contents ${delay_library}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${delay_library})
endforeach()
