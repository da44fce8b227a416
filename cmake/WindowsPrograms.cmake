# What every program of the Windows build carries (the launcher, dravel.dll,
# the companions and the test programs alike). Called once all targets exist.
#
# - The application manifest (cmake/windows/program.manifest), so that all of
#   them run as the invoker with UTF-8 as their code page.
# - Windows Vista (6.0) as the least system, in the PE header's subsystem and
#   system versions: the programs import GetTickCount64 and
#   InitOnceExecuteOnce, and an older system refuses to load them rather
#   than failing on a missing import.
set(BRENLOW_MANIFEST_RC ${CMAKE_SOURCE_DIR}/cmake/windows/manifest.rc)
set(BRENLOW_MINIMUM_WINDOWS
  "LINKER:--major-subsystem-version,6,--minor-subsystem-version,0"
  "LINKER:--major-os-version,6,--minor-os-version,0")

function(brenlow_windows_programs directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${BRENLOW_MANIFEST_RC})
      set_property(SOURCE ${BRENLOW_MANIFEST_RC} TARGET_DIRECTORY ${target}
        PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/windows/program.manifest)
    endif()
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY")
      target_link_options(${target} PRIVATE ${BRENLOW_MINIMUM_WINDOWS})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    brenlow_windows_programs(${subdirectory})
  endforeach()
endfunction()
