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
# Run as `cmake -DSRC=<src folder> -P CheckLayers.cmake`; every include that
# breaks the rule is listed and the run fails.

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

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the layering:\n  ${text}")
endif()
message(STATUS "Layering kept")
