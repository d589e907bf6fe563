# The icon font: Material Symbols Rounded, as the two static instances Qt 6.4
# can use (it cannot set a variable font's axes), committed under
# app/assets/fonts/ (app/assets/fonts/README.md) and compiled into the QML
# module's resources at qrc:/Zorvan/fonts/. The build fails when a font is not
# the pinned file or lacks a glyph that the application's sources name.

include(${CMAKE_CURRENT_LIST_DIR}/pinned_deps.cmake)
set(ZORVAN_ICON_FONT_FILLED "${ZORVAN_FONTS_DIR}/MaterialSymbolsRounded-Filled.ttf")
set(ZORVAN_ICON_FONT_OUTLINED "${ZORVAN_FONTS_DIR}/MaterialSymbolsRounded-Outlined.ttf")
zorvan_check_pinned("${ZORVAN_ICON_FONT_FILLED}" 9383ae225fb40864ae7d7c1b6d0394e4d0ff835c6476f91084b876560a0d6f60
  "The filled icon font")
zorvan_check_pinned("${ZORVAN_ICON_FONT_OUTLINED}" 9573c6bf00706153faaf1094c7aa1fc8f8bb887d70528c81652ccbc3fb290b62
  "The outlined icon font")

# zorvan_icon_fonts(<target> SOURCES <file>...): adds the two static fonts to
# <target>'s resources and a check of the code points that SOURCES name.
function(zorvan_icon_fonts target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/icon_fonts)
  set(fonts ${ZORVAN_ICON_FONT_FILLED} ${ZORVAN_ICON_FONT_OUTLINED})
  set(script ${PROJECT_SOURCE_DIR}/scripts/make_icon_fonts.py)
  set(stamp ${out_dir}/code_points.txt)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${ZORVAN_SYSTEM_PYTHON3} ${script} check ${stamp} ${fonts} -- ${arg_SOURCES}
    DEPENDS ${script} ${fonts} ${arg_SOURCES}
    COMMENT "Checking the icon code points against the icon font"
    VERBATIM)
  add_custom_target(${target}_icon_font_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_icon_font_check)
  # Uncompressed, so the fonts are read in place (app/utils/resource_font.h).
  qt_add_resources(${target} icon_fonts PREFIX /Zorvan/fonts BASE ${ZORVAN_FONTS_DIR} FILES ${fonts}
    OPTIONS --no-compress)
endfunction()
