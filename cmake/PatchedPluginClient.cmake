# The VST3 wrapper is compiled from a copy of JUCE's plug-in client module, patched in the
# build folder: Debian's JUCE is a read-only system package, and no copy of its sources is kept
# in this repository. Each patch says at its top what it guards against and when it can go.
#   juce_vst3_state_trailer.patch: a damaged or crafted private-data trailer at the end of the
#   host's state made the wrapper read outside the block, cut the processor's state short, or
#   allocate and loop on the counts of its value tree; can go once JUCE checks the trailer.
set (KLONKAR_PLUGIN_CLIENT_PATCHES
    "${CMAKE_CURRENT_LIST_DIR}/juce_vst3_state_trailer.patch")

# Makes a copy of `module` in the folder `parent` and applies to it each of `patches` that the
# module does not hold yet. Each patch is first tried without changing anything: one that applies
# is applied; one that applies in reverse is already in JUCE and is left out; one that applies
# neither way stops the configure with a message naming `juce_version`. Sets `result_var` to the
# patches applied; when there are none, no copy is kept and the module is to be used as installed.
# The copy is made again only when the module or a patch changed, so that a re-configure leaves
# its time stamps alone and does not rebuild what compiles from it.
function (klonkar_patch_module module parent patches juce_version result_var)
    find_program (KLONKAR_PATCH_PROGRAM patch REQUIRED)

    get_filename_component (module_name "${module}" NAME)
    set (copy "${parent}/${module_name}")
    set (stamp "${parent}/applied.txt")
    set (outcome "${parent}/outcome.cmake")

    file (GLOB_RECURSE module_files LIST_DIRECTORIES FALSE "${module}/*")
    list (SORT module_files)
    set (fingerprint "")

    foreach (file IN LISTS module_files patches)
        file (SHA256 "${file}" hash)
        string (APPEND fingerprint "${hash} ${file}\n")
    endforeach ()

    set (previous "")

    if (EXISTS "${stamp}" AND EXISTS "${outcome}")
        file (READ "${stamp}" previous)
    endif ()

    set (applied "")
    set (present "")

    if (previous STREQUAL fingerprint)
        include ("${outcome}")

        if (NOT applied STREQUAL "" AND NOT EXISTS "${copy}")
            set (previous "")
        endif ()
    endif ()

    if (NOT previous STREQUAL fingerprint)
        set (applied "")
        set (present "")
        file (REMOVE_RECURSE "${parent}")
        file (COPY "${module}" DESTINATION "${parent}")

        set (options -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch)

        foreach (patch_file IN LISTS patches)
            execute_process (
                COMMAND "${KLONKAR_PATCH_PROGRAM}" ${options} --dry-run --input "${patch_file}"
                WORKING_DIRECTORY "${copy}"
                RESULT_VARIABLE forward
                OUTPUT_VARIABLE forward_output
                ERROR_VARIABLE forward_output)

            if (forward EQUAL 0)
                execute_process (
                    COMMAND "${KLONKAR_PATCH_PROGRAM}" ${options} --input "${patch_file}"
                    WORKING_DIRECTORY "${copy}"
                    RESULT_VARIABLE result
                    OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)

                if (NOT result EQUAL 0)
                    file (REMOVE_RECURSE "${parent}")
                    message (FATAL_ERROR "${patch_file} failed on ${copy}.\n${output}")
                endif ()

                list (APPEND applied "${patch_file}")
                continue ()
            endif ()

            execute_process (
                COMMAND "${KLONKAR_PATCH_PROGRAM}" ${options} --reverse --dry-run --input "${patch_file}"
                WORKING_DIRECTORY "${copy}"
                RESULT_VARIABLE reverse
                OUTPUT_VARIABLE reverse_output
                ERROR_VARIABLE reverse_output)

            if (NOT reverse EQUAL 0)
                file (REMOVE_RECURSE "${parent}")
                message (FATAL_ERROR
                    "${patch_file} does not apply to JUCE ${juce_version}'s ${module_name} module in "
                    "${module}, and JUCE does not hold it already: this JUCE has other code there than "
                    "the one the patch was made for.\nApplied:\n${forward_output}\nIn reverse:\n${reverse_output}")
            endif ()

            list (APPEND present "${patch_file}")
        endforeach ()

        if (applied STREQUAL "")
            file (REMOVE_RECURSE "${copy}")
        endif ()

        file (WRITE "${outcome}" "set (applied \"${applied}\")\nset (present \"${present}\")\n")
        file (WRITE "${stamp}" "${fingerprint}")
    endif ()

    foreach (patch_file IN LISTS present)
        get_filename_component (patch_name "${patch_file}" NAME)
        message (STATUS "JUCE ${juce_version} already holds ${patch_name}; not applied")
    endforeach ()

    set (${result_var} "${applied}" PARENT_SCOPE)
endfunction ()

# Makes `wrapper_target` (the plug-in's VST3 target) compile JUCE's VST3 wrapper sources from the
# patched copy. Nothing else uses the copy: the shared code, the tests and the tools compile
# the modules as installed. When the installed JUCE holds every patch already, the wrapper is
# compiled from the installed module as well.
function (klonkar_use_patched_plugin_client wrapper_target)
    set (module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set (parent "${CMAKE_BINARY_DIR}/juce_patched")
    set (copy "${parent}/juce_audio_plugin_client")

    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KLONKAR_PLUGIN_CLIENT_PATCHES})
    klonkar_patch_module ("${module}" "${parent}" "${KLONKAR_PLUGIN_CLIENT_PATCHES}" "${JUCE_VERSION}" applied)

    if (applied STREQUAL "")
        message (STATUS "JUCE's VST3 wrapper is built from the installed module in ${module}")
        return ()
    endif ()

    # juce_add_plugin links the wrapper target with this interface library, which carries the
    # module's wrapper sources; point every one of them at the copy.
    get_target_property (sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    set (patched_sources "")

    foreach (source IN LISTS sources)
        string (FIND "${source}" "${module}/" at)

        if (NOT at EQUAL 0)
            message (FATAL_ERROR "Unexpected VST3 wrapper source outside ${module}: ${source}")
        endif ()

        string (REPLACE "${module}/" "${copy}/" source "${source}")
        list (APPEND patched_sources "${source}")
    endforeach ()

    if (NOT "${copy}/juce_audio_plugin_client_VST3.cpp" IN_LIST patched_sources)
        message (FATAL_ERROR "JUCE's VST3 wrapper target does not compile juce_audio_plugin_client_VST3.cpp")
    endif ()

    set_property (TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${patched_sources}")

    # The wrapper includes the module's own headers by their module path too; those come from
    # the copy as well.
    target_include_directories (${wrapper_target} BEFORE PRIVATE "${parent}")
endfunction ()
