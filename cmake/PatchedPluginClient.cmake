# The VST3 wrapper is compiled from a copy of JUCE's plug-in client module, patched in the
# build folder: Debian's JUCE is a read-only system package, and no copy of its sources is kept
# in this repository. Each patch says at its top what it guards against and when it can go.
#   juce_vst3_state_trailer.patch: a damaged size in the wrapper's private-data trailer at the
#   end of the host's state made it read outside the block; can go once JUCE checks that size.
set (KLONKAR_PLUGIN_CLIENT_PATCHES
    "${CMAKE_CURRENT_LIST_DIR}/juce_vst3_state_trailer.patch")

# Makes `wrapper_target` (the plug-in's VST3 target) compile JUCE's VST3 wrapper sources from the
# patched copy. Nothing else uses the copy: the shared code, the tests and the tools compile
# the modules as installed.
function (klonkar_use_patched_plugin_client wrapper_target)
    find_program (KLONKAR_PATCH_PROGRAM patch REQUIRED)

    set (module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set (parent "${CMAKE_BINARY_DIR}/juce_patched")
    set (copy "${parent}/juce_audio_plugin_client")
    set (stamp "${parent}/applied.txt")

    # The copy is made again only when the installed module or a patch changed, so that a
    # re-configure leaves its time stamps alone and does not rebuild the wrapper.
    file (GLOB_RECURSE module_files LIST_DIRECTORIES FALSE "${module}/*")
    list (SORT module_files)
    set (fingerprint "")

    foreach (file IN LISTS module_files KLONKAR_PLUGIN_CLIENT_PATCHES)
        file (SHA256 "${file}" hash)
        string (APPEND fingerprint "${hash} ${file}\n")
    endforeach ()

    set (applied "")

    if (EXISTS "${stamp}" AND EXISTS "${copy}")
        file (READ "${stamp}" applied)
    endif ()

    if (NOT applied STREQUAL fingerprint)
        file (REMOVE_RECURSE "${parent}")
        file (COPY "${module}" DESTINATION "${parent}")

        foreach (patch_file IN LISTS KLONKAR_PLUGIN_CLIENT_PATCHES)
            execute_process (
                COMMAND "${KLONKAR_PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
                        --input "${patch_file}"
                WORKING_DIRECTORY "${copy}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)

            if (NOT result EQUAL 0)
                file (REMOVE_RECURSE "${parent}")
                message (FATAL_ERROR
                    "${patch_file} does not apply to JUCE's plug-in client module in ${module}; "
                    "the installed JUCE is not the one the patch was made for.\n${output}")
            endif ()
        endforeach ()

        file (WRITE "${stamp}" "${fingerprint}")
    endif ()

    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KLONKAR_PLUGIN_CLIENT_PATCHES})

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
