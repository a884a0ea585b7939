# The DLLs that Windows programs and plugins import, directly or through another DLL, copied
# from the folders that hold them into the portable folder; run by the install step of
# windows_zip.cmake with -D (or set) FILES (the programs and plugins), FOLDERS (where DLLs are
# looked for), OBJDUMP and STRIP (MinGW-w64's) and DESTINATION; the copies lose their symbols
# and debugging sections (libstdc++'s DLL shrinks from 23 MB to 2). Names are matched without regard to
# case, as Windows does (MinGW-w64's import libraries name "qt6core.dll" as well as
# "Qt6Core.dll"). A DLL in none of the folders is the system's own; one of Qt, of MinGW or of a
# library ("qt6...", "lib...") stops the install instead of leaving a folder that cannot start.
cmake_policy(VERSION 3.25)
foreach(folder IN LISTS FOLDERS)
    file(GLOB dlls ${folder}/*.dll)
    foreach(dll IN LISTS dlls)
        get_filename_component(name ${dll} NAME)
        string(TOLOWER ${name} key)
        if(NOT DEFINED where_${key})
            set(where_${key} ${dll})
        endif()
    endforeach()
endforeach()

set(pending ${FILES})
set(seen "")
set(copied "")
while(pending)
    list(POP_FRONT pending file)
    execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${key})
        if(DEFINED where_${key})
            list(APPEND copied ${where_${key}})
            list(APPEND pending ${where_${key}})
        elseif(key MATCHES "^(qt6|lib)")
            message(FATAL_ERROR "${file} needs ${name}, which is in none of: ${FOLDERS}")
        endif()
    endforeach()
endwhile()
file(INSTALL ${copied} DESTINATION ${DESTINATION})
foreach(dll IN LISTS copied)
    get_filename_component(name ${dll} NAME)
    execute_process(COMMAND ${STRIP} --strip-unneeded ${DESTINATION}/${name} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
