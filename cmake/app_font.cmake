# The application font "Outfit" (weights 400, 500, 600 and 700) and the rank
# numeral font "MPLUSRounded1c" (900), committed as the WOFF2 files of their
# npm packages under app/assets/fonts/ (app/assets/fonts/README.md), made
# TrueType here at build time and compiled into the QML module's resources at
# qrc:/Zorvan/fonts/. Configuring fails while a file is not the pinned one.

include(${CMAKE_CURRENT_LIST_DIR}/pinned_deps.cmake)
set(ZORVAN_APP_FONT_VERSION 5.3.0)
set(ZORVAN_APP_FONT_WEIGHTS 400 500 600 700)
set(ZORVAN_APP_FONT_SHA256_400 71f028fd2349990b3f8aa643abe767e82e0f596be407ae66f0004ff164121bdb)
set(ZORVAN_APP_FONT_SHA256_500 fc9bff941def6d924a71632bd8a93190528872eae6414844f3c367ff948d92fd)
set(ZORVAN_APP_FONT_SHA256_600 8cfe15c2c6de6ef8efff3eedbd52a383ac9ef23d6c23f6cd9f9b838f5f37dc36)
set(ZORVAN_APP_FONT_SHA256_700 5d5e3734089a74707292ce8a3e186def34cd63e33879f9ac3689a8d8da9d0706)
# The rank numeral font "MPLUSRounded1c" 900.
set(ZORVAN_RANK_FONT_VERSION 5.3.0)
set(ZORVAN_RANK_FONT_SHA256 54972af07725673874192aa25d246705feb86172ecafc76da157de2d2d8fd727)
set(ZORVAN_RANK_FONT_SOURCE "${ZORVAN_FONTS_DIR}/m-plus-rounded-1c-${ZORVAN_RANK_FONT_VERSION}-latin-900.woff2")
zorvan_check_pinned("${ZORVAN_RANK_FONT_SOURCE}" ${ZORVAN_RANK_FONT_SHA256} "The rank numeral font")
foreach(weight ${ZORVAN_APP_FONT_WEIGHTS})
  zorvan_check_pinned("${ZORVAN_FONTS_DIR}/outfit-${ZORVAN_APP_FONT_VERSION}-latin-${weight}.woff2"
    ${ZORVAN_APP_FONT_SHA256_${weight}} "The application font")
endforeach()

# zorvan_app_fonts(<target>): adds Outfit-<weight>.ttf and MPLUSRounded1c-900.ttf
# to <target>'s resources.
function(zorvan_app_fonts target)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/app_fonts)
  set(script ${PROJECT_SOURCE_DIR}/scripts/make_icon_fonts.py)
  set(fonts)
  foreach(weight ${ZORVAN_APP_FONT_WEIGHTS})
    set(source "${ZORVAN_FONTS_DIR}/outfit-${ZORVAN_APP_FONT_VERSION}-latin-${weight}.woff2")
    set(font ${out_dir}/Outfit-${weight}.ttf)
    add_custom_command(OUTPUT ${font}
      COMMAND ${ZORVAN_SYSTEM_PYTHON3} ${script} truetype ${source} ${font} Outfit ${weight}
      DEPENDS ${script} ${source}
      COMMENT "Making the application font Outfit-${weight}.ttf"
      VERBATIM)
    list(APPEND fonts ${font})
  endforeach()
  set(rank_font ${out_dir}/MPLUSRounded1c-900.ttf)
  add_custom_command(OUTPUT ${rank_font}
    COMMAND ${ZORVAN_SYSTEM_PYTHON3} ${script} truetype ${ZORVAN_RANK_FONT_SOURCE} ${rank_font} MPLUSRounded1c 900
    DEPENDS ${script} ${ZORVAN_RANK_FONT_SOURCE}
    COMMENT "Making the rank numeral font MPLUSRounded1c-900.ttf"
    VERBATIM)
  list(APPEND fonts ${rank_font})
  # Uncompressed, so the fonts are read in place (app/utils/resource_font.h).
  qt_add_resources(${target} app_fonts PREFIX /Zorvan/fonts BASE ${out_dir} FILES ${fonts} OPTIONS --no-compress)
endfunction()
