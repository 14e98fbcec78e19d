# The test databases' template, made by orvex-db from db/ when it is missing
# or older than what makes it (the scripts and orvex-db itself), and skipped
# otherwise. A new template is built under a name of its own and renamed
# into place, so a test of another run that copies the template meanwhile
# gets the old file or the new one, whole.
#
#   cmake -DDBTOOL=... -DTEMPLATE=... -DDB_DIR=... -P MakeTemplate.cmake

foreach(var DBTOOL TEMPLATE DB_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakeTemplate.cmake needs -D${var}=...")
  endif()
endforeach()

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${DB_DIR} ${DB_DIR}/*)
list(SORT sources)
set(inputs "")
foreach(f ${sources})
  file(SHA256 ${DB_DIR}/${f} h)
  string(APPEND inputs "${f} ${h}\n")
endforeach()
file(SHA256 ${DBTOOL} h)
string(APPEND inputs "orvex-db ${h}\n")
string(SHA256 stamp "${inputs}")

set(stampFile ${TEMPLATE}.stamp)
if(EXISTS ${TEMPLATE} AND EXISTS ${stampFile})
  file(READ ${stampFile} kept)
  if(kept STREQUAL stamp)
    message(STATUS "${TEMPLATE} is current")
    return()
  endif()
endif()

string(RANDOM LENGTH 12 tag)
set(building ${TEMPLATE}.${tag}.tmp)
execute_process(COMMAND ${DBTOOL} create ${building} --db-dir ${DB_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${building})
  message(FATAL_ERROR "orvex-db could not make ${building} (${rc})")
endif()
file(RENAME ${building} ${TEMPLATE})
# The stamp follows the file: one written by another run that renamed its
# own template in between describes the same inputs or is rebuilt next time.
file(WRITE ${stampFile}.${tag} "${stamp}")
file(RENAME ${stampFile}.${tag} ${stampFile})
