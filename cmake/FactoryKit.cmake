# vandra_factory_kit(TARGET): copies the factory kit ("default.allprm" and its instrument files
# from resources/factory/) beside TARGET's program before it builds; the program and
# vandra-render load it from there.
function(vandra_factory_kit target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/factory/*)
  set(copies)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_CURRENT_BINARY_DIR}/${name}
      DEPENDS ${source} VERBATIM)
    list(APPEND copies ${CMAKE_CURRENT_BINARY_DIR}/${name})
  endforeach()
  add_custom_target(${target}_factory_kit ALL DEPENDS ${copies})
  add_dependencies(${target} ${target}_factory_kit)
endfunction()
