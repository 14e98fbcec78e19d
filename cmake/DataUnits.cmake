# The units below the windows. In every folder of the workstation a unit
# that only talks to the database is named for it - ...save, ...sql,
# ...logic, ...data or ...ops - and builds, with the few plain helpers it
# stands on, into a data library of the folder's own (orvex_core_data,
# orvex_personnel_data ...) that links no widget module. The window library
# of the folder links it.
#
# orvex_add_data_library(<target> [UNITS unit...] [LIBS lib...])
#   UNITS: further units of the folder (base names) that the data units
#          need and that are plain themselves (the data module, editrows …).
#   LIBS:  what the library links; never Qt6::Widgets, Qt6::PrintSupport,
#          Qt6::MultimediaWidgets nor a window library
#          (orvex_check_data_libraries fails the configuration on one).
# Sets <target>_SOURCES in the caller: the folder's window library takes
# every other unit.
function(orvex_add_data_library target)
  cmake_parse_arguments(D "" "" "UNITS;LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS
       ${dir}/*save.cpp ${dir}/*sql.cpp ${dir}/*logic.cpp ${dir}/*data.cpp ${dir}/*ops.cpp)
  foreach(unit IN LISTS D_UNITS)
    list(APPEND sources ${dir}/${unit}.cpp)
  endforeach()
  list(REMOVE_DUPLICATES sources)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC ${D_LIBS})
  set_property(GLOBAL APPEND PROPERTY ORVEX_DATA_LIBRARIES ${target})
  # The units and their headers, for the include check (CheckLayers.cmake).
  foreach(s IN LISTS sources)
    string(REGEX REPLACE "\\.cpp$" ".h" h ${s})
    set_property(GLOBAL APPEND PROPERTY ORVEX_DATA_UNITS ${s})
    if(EXISTS ${h})
      set_property(GLOBAL APPEND PROPERTY ORVEX_DATA_UNITS ${h})
    endif()
  endforeach()
  set(${target}_SOURCES ${sources} PARENT_SCOPE)
endfunction()

# What no data library may link, directly or through another library.
set(ORVEX_WIDGET_LIBRARIES Qt6::Widgets Qt6::PrintSupport Qt6::MultimediaWidgets Qt6::Charts
    orvex_widgets orvex_report orvex_core orvex_personnel orvex_hardware orvex_monitoring orvex_attendance)

function(orvex_widget_link target out)
  set(found "")
  get_target_property(type ${target} TYPE)
  set(props INTERFACE_LINK_LIBRARIES)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(imported ${target} IMPORTED)
    if(NOT imported)
      list(APPEND props LINK_LIBRARIES)
    endif()
  endif()
  foreach(prop IN LISTS props)
    get_target_property(libs ${target} ${prop})
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib IN_LIST ORVEX_WIDGET_LIBRARIES)
        set(found ${lib})
      elseif(TARGET ${lib})
        orvex_widget_link(${lib} via)
        if(via)
          set(found "${lib} -> ${via}")
        endif()
      endif()
      if(found)
        set(${out} ${found} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Called once every folder is in: a data library that links a widget module
# fails the configuration, and the link check below fails the build on a
# widget (or a window unit of ours) that a data unit calls.
function(orvex_check_data_libraries)
  get_property(libs GLOBAL PROPERTY ORVEX_DATA_LIBRARIES)
  foreach(lib IN LISTS libs)
    orvex_widget_link(${lib} via)
    if(via)
      message(FATAL_ERROR "${lib} holds units below the windows, yet links ${via}")
    endif()
  endforeach()
  # Every object of every data library, and nothing of the windows: a call
  # into a widget, or into a window unit of ours, leaves an undefined symbol
  # and the link fails, whatever the unit is named or includes. The objects
  # are linked themselves (as a whole archive would be, once each); the
  # libraries bring only what they link in turn.
  set(objects "")
  foreach(lib IN LISTS libs)
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_executable(orvex_data_link_check ${CMAKE_SOURCE_DIR}/cmake/DataLinkCheck.cpp ${objects})
  target_link_libraries(orvex_data_link_check PRIVATE ${libs})
  set_target_properties(orvex_data_link_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/check)
endfunction()
