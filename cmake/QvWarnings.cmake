# Warnings for every target of the project; with QV_WERROR (CI turns it on) any warning fails the build.
option(QV_WERROR "Treat compiler warnings as errors" OFF)

function(qv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
                                             -Woverloaded-virtual -Wno-unused-parameter)
    if(QV_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
