# Units are listed by name in each folder's CMakeLists.txt, so moving a unit between libraries is a
# visible change. qv_unit_sources(<var> <folder> <unit>...) appends <folder>/<unit>.h and .cpp, as
# far as they exist; a unit with neither is a configuration error (a renamed or deleted file).
function(qv_unit_sources var folder)
    set(result ${${var}})
    foreach(unit ${ARGN})
        set(found FALSE)
        foreach(ext h cpp)
            if(EXISTS ${folder}/${unit}.${ext})
                list(APPEND result ${folder}/${unit}.${ext})
                set(found TRUE)
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "Unit ${unit} is listed but ${folder} has neither ${unit}.h nor ${unit}.cpp")
        endif()
    endforeach()
    set(${var} ${result} PARENT_SCOPE)
endfunction()
