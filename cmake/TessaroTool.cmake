# SPDX-License-Identifier: MIT
# tessaro_add_tool(NAME
#                  ENGINE source...        the engine: NAME_engine, no widgets, include folder engine/
#                  [ENGINE_LIBS target...] what the engine uses besides common (linked PUBLIC)
#                  [UI source...]          the windows: NAME_ui on NAME_engine and widgets, include folder tools/NAME/
#                  [DATA file...]          shipped files of data/: beside the programs in bin/NAME-data/,
#                                          installed into TESSARO_DATA_DIR/NAME/
#                  [PROGRAMS name...])     programs made of main.cpp on NAME_ui (default: NAME)
# The programs join the global list TESSARO_PROGRAMS that packaging installs.
function(tessaro_add_tool name)
  cmake_parse_arguments(T "" "" "ENGINE;ENGINE_LIBS;UI;DATA;PROGRAMS" ${ARGN})
  add_library(${name}_engine STATIC ${T_ENGINE})
  target_include_directories(${name}_engine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/engine)
  target_link_libraries(${name}_engine PUBLIC common ${T_ENGINE_LIBS})

  add_library(${name}_ui STATIC ${T_UI})
  target_include_directories(${name}_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_ui PUBLIC ${name}_engine widgets)

  if(NOT T_PROGRAMS)
    set(T_PROGRAMS ${name})
  endif()
  foreach(program ${T_PROGRAMS})
    add_executable(${program} main.cpp)
    target_link_libraries(${program} PRIVATE ${name}_ui)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TESSARO_PROGRAMS ${T_PROGRAMS})

  if(T_DATA)
    # Beside the programs in a folder of the tool's own: other tools ship
    # files of the same names (readme_eng.txt).
    set(data_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}-data)
    set(copies)
    set(sources)
    foreach(file ${T_DATA})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/data/${file})
      add_custom_command(OUTPUT ${data_dir}/${file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${data_dir}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${data_dir}/${file}
        DEPENDS ${source}
        VERBATIM)
      list(APPEND copies ${data_dir}/${file})
      list(APPEND sources ${source})
    endforeach()
    add_custom_target(${name}_data ALL DEPENDS ${copies})
    foreach(program ${T_PROGRAMS})
      add_dependencies(${program} ${name}_data)
    endforeach()
    install(FILES ${sources} DESTINATION ${TESSARO_DATA_DIR}/${name})
  endif()
endfunction()
