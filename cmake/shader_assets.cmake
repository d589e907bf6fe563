# The player's shader files (the NVScaler, ArtCNN and Anime4K chains), compiled
# into the QML module's resources at qrc:/Zorvan/assets/shaders/<asset path>.
# The tree carries a placeholder for each under app/assets/shaders/ (a one-pass
# user shader returning the picture unchanged, its //!DESC naming the file it
# stands for). ZORVAN_SHADER_ASSETS (`make run SHADER_ASSETS=<folder>`) names a
# folder of real files under the same relative paths: each file found there
# replaces its placeholder, and a file there that is no known asset fails
# configuring.

set(ZORVAN_SHADER_ASSETS "" CACHE PATH "Folder of shader files replacing the placeholders of app/assets/shaders")

# zorvan_shader_assets(<target>): adds every asset to <target>'s resources.
function(zorvan_shader_assets target)
  set(placeholders ${PROJECT_SOURCE_DIR}/app/assets/shaders)
  file(GLOB_RECURSE assets RELATIVE ${placeholders} CONFIGURE_DEPENDS ${placeholders}/*.glsl)
  list(SORT assets)
  set(given_root "")
  if(ZORVAN_SHADER_ASSETS)
    get_filename_component(given_root "${ZORVAN_SHADER_ASSETS}" ABSOLUTE)
    if(NOT IS_DIRECTORY "${given_root}")
      message(FATAL_ERROR "SHADER_ASSETS: ${ZORVAN_SHADER_ASSETS} is not a folder")
    endif()
    file(GLOB_RECURSE given RELATIVE "${given_root}" CONFIGURE_DEPENDS "${given_root}/*")
    foreach(file ${given})
      if(NOT file IN_LIST assets)
        string(REPLACE ";" ", " known "${assets}")
        message(FATAL_ERROR "SHADER_ASSETS: ${file} is not one of the shader assets (${known})")
      endif()
    endforeach()
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/shader_assets)
  set(outputs)
  set(replaced 0)
  foreach(asset ${assets})
    set(source ${placeholders}/${asset})
    if(given_root AND EXISTS "${given_root}/${asset}")
      set(source "${given_root}/${asset}")
      math(EXPR replaced "${replaced} + 1")
    endif()
    set(output ${out_dir}/${asset})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
      DEPENDS ${source}
      COMMENT "Shader asset ${asset}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  if(given_root)
    message(STATUS "Shader assets: ${replaced} of the placeholders replaced from ${given_root}")
  endif()
  qt_add_resources(${target} shader_assets PREFIX /Zorvan/assets/shaders BASE ${out_dir} FILES ${outputs})
endfunction()
