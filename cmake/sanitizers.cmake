if(ZORVAN_SANITIZE)
  # Every check of UndefinedBehaviorSanitizer but two: the dynamic type of each
  # polymorphic access (vptr) and the alignment of each access. They took a
  # fifth of the test build's compile time and a share of its run time, for
  # faults that this code (qobject_cast, no packed data) does not make and
  # that x86 does not trap; a use of a freed object is AddressSanitizer's.
  set(_san -fsanitize=address,undefined -fno-sanitize=vptr,alignment -fno-omit-frame-pointer
           -fno-sanitize-recover=undefined)
  add_compile_options(${_san})
  add_link_options(${_san})
  # The run-time options every sanitized program starts with
  # (cmake/sanitizer_options.c); zorvan_target_defaults adds them to each
  # executable.
  add_library(zorvan_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.c)
endif()

# zorvan_sanitizer_options(target): builds the sanitizers' default run-time
# options into an executable of a sanitized build; does nothing otherwise.
function(zorvan_sanitizer_options target)
  if(NOT TARGET zorvan_sanitizer_options)
    return()
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:zorvan_sanitizer_options>)
  endif()
endfunction()
