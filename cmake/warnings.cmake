# zorvan_warnings(target): the project's warning set, applied to every own target.
add_library(zorvan_warnings INTERFACE)
target_compile_options(zorvan_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
function(zorvan_target_defaults target)
  target_link_libraries(${target} PRIVATE zorvan_warnings)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII_DISABLED)
  zorvan_sanitizer_options(${target})
endfunction()

# zorvan_hidden_symbols(target): only what the code marks with its export macro
# (APP_EXPORT, ENGINE_EXPORT) leaves the shared library.
function(zorvan_hidden_symbols target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# zorvan_module_symbols(target): the app module's layers, the module and the app
# library hide what is not exported, except in a build whose tests link the app
# library (ZORVAN_TESTS_LINK_APP_LIBRARY), where it shows them every symbol.
function(zorvan_module_symbols target)
  if(NOT ZORVAN_TESTS_LINK_APP_LIBRARY)
    zorvan_hidden_symbols(${target})
  endif()
endfunction()

# zorvan_include_root(<root> <path>...): makes <root>/<path> point at the source
# folder <path> (relative to the project root), so a target with <root> on its
# include path can name "<path>/file.h" for those folders and no others.
function(zorvan_include_root root)
  foreach(path ${ARGN})
    # A folder an earlier configure linked whole, before its files were split
    # between layers, would otherwise take the new links into the source tree.
    set(_at ${root})
    string(REPLACE "/" ";" _parts "${path}")
    foreach(_part ${_parts})
      set(_at ${_at}/${_part})
      if(IS_SYMLINK ${_at} AND NOT _at STREQUAL "${root}/${path}")
        file(REMOVE ${_at})
      endif()
    endforeach()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
endfunction()
