# Checks the include lines of src/ against the layering of the workstation:
#
#   dbkit, common            nothing of ours
#   widgets                  dbkit, common
#   report                   dbkit, common, widgets
#   core                     dbkit, common, widgets, report
#   personnel, hardware,     the floors above, and of one another only the
#   monitoring, attendance   public header of the subsystem (personnel.h …):
#                            its registration and the show procedures the
#                            others open
#   setup                    dbkit, common, widgets and the database creator
#
# Whatever two subsystems both need is kit and lives on a floor below them.
#
# A unit that only talks to the database - its name ends in save, sql,
# logic, data or ops (usersave.cpp, peoplesql.h, doorstdata.cpp), or it is
# one of the plain units a data library takes besides (fmDM, savekit,
# editrows …: DATA_UNITS) - reaches no widget, not even through a header of
# ours: it includes no header of QtWidgets or QtPrintSupport, of src/widgets
# or src/report, nor one of ours that leads to them (formactions.h,
# actionbuttons.h, saveruns.h, editorkit.h and fieldlimits.h are the window
# kit; savekit.h is its own). This is the early word, with the
# include that breaks the rule; the data libraries themselves link no widget
# and their link check (cmake/DataUnits.cmake) is what holds whatever the
# includes say.
#
# Run as `cmake -DSRC=<src folder> -DQT_WIDGET_DIRS=<include folders>
# -DDATA_UNITS=<files> -P CheckLayers.cmake`; every include that breaks a
# rule is listed and the run fails.

if(NOT SRC)
  message(FATAL_ERROR "SRC (the src folder) is not set")
endif()

set(folders dbkit common widgets report core personnel hardware monitoring attendance setup)
set(subsystems personnel hardware monitoring attendance)
set(allowed_dbkit "")
set(allowed_common "")
set(allowed_widgets dbkit common)
set(allowed_report dbkit common widgets)
set(allowed_core dbkit common widgets report)
foreach(s IN LISTS subsystems)
  set(allowed_${s} dbkit common widgets report core)
endforeach()
set(allowed_setup dbkit common widgets)

# Which folder each header belongs to.
foreach(f IN LISTS folders)
  file(GLOB headers RELATIVE ${SRC}/${f} ${SRC}/${f}/*.h)
  foreach(h IN LISTS headers)
    set(owner_${h} ${f})
  endforeach()
endforeach()

set(faults "")
foreach(f IN LISTS folders)
  file(GLOB units ${SRC}/${f}/*.h ${SRC}/${f}/*.cpp)
  foreach(unit IN LISTS units)
    file(STRINGS ${unit} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(unit_name ${unit} NAME)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      get_filename_component(h "${included}" NAME)
      if(NOT DEFINED owner_${h})
        continue() # a header of the tools or of a library
      endif()
      set(o ${owner_${h}})
      if(o STREQUAL f)
        continue()
      endif()
      list(FIND allowed_${f} ${o} ok)
      if(NOT ok EQUAL -1)
        continue()
      endif()
      list(FIND subsystems ${f} from_subsystem)
      list(FIND subsystems ${o} to_subsystem)
      if(NOT from_subsystem EQUAL -1 AND NOT to_subsystem EQUAL -1 AND h STREQUAL "${o}.h")
        continue()
      endif()
      list(APPEND faults "src/${f}/${unit_name} includes ${h} of src/${o}")
    endforeach()
  endforeach()
endforeach()

# Which of our headers lead to a widget: those of src/widgets and src/report,
# those that include a widget header of Qt, and then, until nothing changes,
# those that include one of them.
# The include folders of a Qt target also name those of the modules it
# builds on (QtCore, QtGui): only QtWidgets and QtPrintSupport are widgets.
set(widget_dirs "")
foreach(d IN LISTS QT_WIDGET_DIRS)
  if(d MATCHES "/Qt(Widgets|PrintSupport)/?$")
    list(APPEND widget_dirs ${d})
  endif()
endforeach()
function(is_qt_widget_header name out)
  set(found FALSE)
  foreach(d IN LISTS widget_dirs)
    if(EXISTS ${d}/${name} AND NOT IS_DIRECTORY ${d}/${name})
      set(found TRUE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(all_headers "")
foreach(f IN LISTS folders)
  file(GLOB headers ${SRC}/${f}/*.h)
  foreach(path IN LISTS headers)
    get_filename_component(h ${path} NAME)
    list(APPEND all_headers ${h})
    set(path_${h} ${path})
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    set(incs_${h} "")
    set(widgety_${h} FALSE)
    if(f STREQUAL "widgets" OR f STREQUAL "report")
      set(widgety_${h} TRUE)
    endif()
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
      get_filename_component(i "${included}" NAME)
      is_qt_widget_header(${i} qt)
      if(qt)
        set(widgety_${h} TRUE)
        set(via_${h} ${i})
      elseif(DEFINED owner_${i} AND NOT i STREQUAL h)
        list(APPEND incs_${h} ${i})
      endif()
    endforeach()
  endforeach()
endforeach()
set(changed TRUE)
while(changed)
  set(changed FALSE)
  foreach(h IN LISTS all_headers)
    if(widgety_${h})
      continue()
    endif()
    foreach(i IN LISTS incs_${h})
      if(widgety_${i})
        set(widgety_${h} TRUE)
        set(via_${h} ${i})
        set(changed TRUE)
        break()
      endif()
    endforeach()
  endforeach()
endwhile()

foreach(f IN LISTS folders)
  if(f STREQUAL "dbkit" OR f STREQUAL "common" OR f STREQUAL "widgets" OR f STREQUAL "report")
    continue()
  endif()
  file(GLOB units ${SRC}/${f}/*.h ${SRC}/${f}/*.cpp)
  foreach(unit IN LISTS units)
    get_filename_component(unit_name ${unit} NAME)
    list(FIND DATA_UNITS ${unit} in_data_library)
    if(NOT unit_name MATCHES "(save|sql|logic|data|ops)\\.(h|cpp)$" AND in_data_library EQUAL -1)
      continue()
    endif()
    file(STRINGS ${unit} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
      get_filename_component(i "${included}" NAME)
      is_qt_widget_header(${i} qt)
      if(qt)
        list(APPEND faults "src/${f}/${unit_name} talks to the database only, yet includes the widget header ${i}")
      elseif(DEFINED widgety_${i} AND widgety_${i})
        set(chain ${i})
        set(at ${i})
        while(DEFINED via_${at})
          set(chain "${chain} -> ${via_${at}}")
          set(at ${via_${at}})
        endwhile()
        list(APPEND faults "src/${f}/${unit_name} talks to the database only, yet reaches widgets: ${chain}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the layering:\n  ${text}")
endif()
message(STATUS "Layering kept")
