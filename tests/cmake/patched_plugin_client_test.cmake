# The step that patches JUCE's plug-in client module (cmake/PatchedPluginClient.cmake), run against
# a module of one file: a patch that applies is applied to a copy, which is made again only when
# the module or the patch changes; a patch the module already holds leaves the module as it is; a
# patch that applies neither way stops the configure with a message that names the JUCE version.
#
#   cmake -DKLONKAR_WORK=<scratch folder> -P patched_plugin_client_test.cmake
#
# Each step runs in a cmake process of its own (this script with KLONKAR_STEP_MODULE set), so that
# the configure stopping is seen as that process failing.

cmake_minimum_required (VERSION 3.22)
include ("${CMAKE_CURRENT_LIST_DIR}/../../cmake/PatchedPluginClient.cmake")

if (DEFINED KLONKAR_STEP_MODULE)
    klonkar_patch_module ("${KLONKAR_STEP_MODULE}" "${KLONKAR_STEP_PARENT}" "${KLONKAR_STEP_PATCH}" "9.8.7" applied)
    message ("applied: [${applied}]")
    return ()
endif ()

if (NOT KLONKAR_WORK)
    message (FATAL_ERROR "Give a scratch folder as KLONKAR_WORK")
endif ()

set (module "${KLONKAR_WORK}/installed/fake_client")
set (parent "${KLONKAR_WORK}/patched")
set (copy "${parent}/fake_client")
set (patch "${KLONKAR_WORK}/fix.patch")
set (source "VST3/wrapper.cpp")

file (REMOVE_RECURSE "${KLONKAR_WORK}")
file (WRITE "${patch}" "What it guards against.\n\n--- a/${source}\n+++ b/${source}\n@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n")

set (failures 0)

# `condition` is the text of an if() condition.
macro (expect condition what)
    cmake_language (EVAL CODE "if (${condition})\nset (holds TRUE)\nelse ()\nset (holds FALSE)\nendif ()")
    if (NOT holds)
        message (SEND_ERROR "Failed: ${what}")
        math (EXPR failures "${failures} + 1")
    endif ()
endmacro ()

# Runs the step; sets `status`, `output` (both streams, its white space run together) and `applied`
# (what the step reported).
macro (run_step)
    execute_process (
        COMMAND "${CMAKE_COMMAND}" "-DKLONKAR_STEP_MODULE=${module}" "-DKLONKAR_STEP_PARENT=${parent}"
                "-DKLONKAR_STEP_PATCH=${patch}" -P "${CMAKE_CURRENT_LIST_FILE}"
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    # CMake wraps a long message at spaces, where the folder's path puts them: read it as one line.
    string (REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
    set (applied "")
    string (REGEX MATCH "applied: \\[([^]]*)\\]" found "${output}")
    if (found)
        set (applied "${CMAKE_MATCH_1}")
    endif ()
endmacro ()

# The module the patch was made for: applied to the copy, the module left alone.
file (WRITE "${module}/${source}" "one\ntwo\nthree\n")
run_step ()
expect ("status EQUAL 0" "a patch that applies lets the configure go on\n${output}")
expect ("applied STREQUAL patch" "a patch that applies is reported applied\n${output}")
file (READ "${copy}/${source}" patched)
expect ("patched STREQUAL \"one\\nTWO\\nthree\\n\"" "the copy is patched")
file (READ "${module}/${source}" installed)
expect ("installed STREQUAL \"one\\ntwo\\nthree\\n\"" "the installed module is left alone")

# Nothing changed: the copy is kept as it is.
file (WRITE "${copy}/kept.txt" "")
run_step ()
expect ("status EQUAL 0 AND applied STREQUAL patch" "a second configure reports the patch applied\n${output}")
expect ("EXISTS \"${copy}/kept.txt\"" "a second configure with nothing changed keeps the copy")

# The module changed: the copy is made again.
file (WRITE "${module}/other.txt" "")
run_step ()
expect ("status EQUAL 0 AND applied STREQUAL patch" "a changed module is patched again\n${output}")
expect ("NOT EXISTS \"${copy}/kept.txt\"" "a changed module is copied again")

# A JUCE that holds the fix: nothing applied, no copy, and the configure says so.
file (WRITE "${module}/${source}" "one\nTWO\nthree\n")
run_step ()
expect ("status EQUAL 0" "a patch the module holds lets the configure go on\n${output}")
expect ("applied STREQUAL \"\"" "a patch the module holds is not applied\n${output}")
expect ("NOT EXISTS \"${copy}\"" "no copy is kept when nothing is applied")
expect ("output MATCHES \"JUCE 9.8.7 already holds fix.patch\"" "the configure says the patch is held\n${output}")

# A JUCE with other code there: the configure stops and names the version.
file (WRITE "${module}/${source}" "one\nzwei\nthree\n")
run_step ()
expect ("NOT status EQUAL 0" "a patch that applies neither way stops the configure")
expect ("output MATCHES \"JUCE 9.8.7\"" "the message names the JUCE version\n${output}")
expect ("NOT EXISTS \"${copy}\"" "no half-patched copy is left")

if (failures GREATER 0)
    message (FATAL_ERROR "${failures} checks failed")
endif ()
