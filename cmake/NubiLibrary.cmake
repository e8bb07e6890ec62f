# nubi_library(name DEPS ...): a library from every .cpp under the folder `name`,
# except its main/ subfolder (entry points) and optional/ subfolders (parts built only when
# their dependency is found, added by the top-level CMakeLists.txt). An empty folder gives an interface library
# so that its dependants link already.
function(nubi_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${name}/*.cpp ${PROJECT_SOURCE_DIR}/${name}/*.c)
  list(FILTER sources EXCLUDE REGEX "/${name}/main/|/optional/")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    # AUTOMOC rescans the headers only when its own inputs change, not when the glob finds a
    # new class: when the source list differs from the last configure, its stamp goes, so
    # that the next build runs moc again.
    string(JOIN "\n" source_list ${sources})
    set(source_list_file ${CMAKE_BINARY_DIR}/autogen_inputs/${name}.txt)
    set(previous_list "")
    if(EXISTS ${source_list_file})
      file(READ ${source_list_file} previous_list)
    endif()
    if(NOT previous_list STREQUAL source_list)
      file(WRITE ${source_list_file} "${source_list}")
      file(REMOVE ${CMAKE_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
