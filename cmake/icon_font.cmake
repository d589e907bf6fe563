# The icon font: Material Symbols Rounded, fetched pinned by
# scripts/fetch-icon-font.sh (run by scripts/install-deps.sh) into the
# dependency folder, made static here at build time (Qt 6.4 cannot set a
# variable font's axes) and compiled into the QML module's resources at
# qrc:/Zorvan/fonts/. The build fails when the font is missing or lacks a glyph
# that the application's sources name.

set(ZORVAN_ICON_FONT_VERSION 5.3.8)
set(ZORVAN_ICON_FONT_SHA256 0865c62d7fda358cd4cdb77792b758afa66fae2c4159fa3fb04a2c1d05700e9e)
include(${CMAKE_CURRENT_LIST_DIR}/pinned_deps.cmake)
set(ZORVAN_ICON_FONT_SOURCE "${ZORVAN_DEPS_DIR}/material-symbols-rounded-${ZORVAN_ICON_FONT_VERSION}-full.woff2"
  CACHE FILEPATH "The variable icon font fetched by scripts/fetch-icon-font.sh")
zorvan_check_pinned("${ZORVAN_ICON_FONT_SOURCE}" ${ZORVAN_ICON_FONT_SHA256} "The icon font" scripts/fetch-icon-font.sh)

# zorvan_icon_fonts(<target> SOURCES <file>...): adds the two static fonts to
# <target>'s resources and a check of the code points that SOURCES name.
function(zorvan_icon_fonts target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/icon_fonts)
  set(fonts ${out_dir}/MaterialSymbolsRounded-Filled.ttf ${out_dir}/MaterialSymbolsRounded-Outlined.ttf)
  set(script ${PROJECT_SOURCE_DIR}/scripts/make_icon_fonts.py)
  add_custom_command(OUTPUT ${fonts}
    COMMAND ${ZORVAN_SYSTEM_PYTHON3} ${script} instance ${ZORVAN_ICON_FONT_SOURCE} ${out_dir}
    DEPENDS ${script} ${ZORVAN_ICON_FONT_SOURCE}
    COMMENT "Making the static icon fonts"
    VERBATIM)
  set(stamp ${out_dir}/code_points.txt)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${ZORVAN_SYSTEM_PYTHON3} ${script} check ${stamp} ${fonts} -- ${arg_SOURCES}
    DEPENDS ${script} ${fonts} ${arg_SOURCES}
    COMMENT "Checking the icon code points against the icon font"
    VERBATIM)
  add_custom_target(${target}_icon_font_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_icon_font_check)
  qt_add_resources(${target} icon_fonts PREFIX /Zorvan/fonts BASE ${out_dir} FILES ${fonts})
endfunction()
