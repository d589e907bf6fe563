# zorvan_warnings(target): the project's warning set, applied to every own target.
add_library(zorvan_warnings INTERFACE)
target_compile_options(zorvan_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
function(zorvan_target_defaults target)
  target_link_libraries(${target} PRIVATE zorvan_warnings)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII_DISABLED)
endfunction()
