# Run at install time: writes the desktop entry with the installed program's and icon's full paths.
# In: QV_DESKTOP_SOURCE, QV_DESKTOP_MADE, QV_BINDIR, QV_ICONDIR, CMAKE_INSTALL_PREFIX.

function(qv_full_path out relative)
    if(IS_ABSOLUTE "${relative}")
        set(${out} "${relative}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
    endif()
endfunction()

qv_full_path(program "${QV_BINDIR}/quorvane")
qv_full_path(icon "${QV_ICONDIR}/quorvane.svg")
# Exec takes quoted arguments: characters the desktop reads specially are escaped inside quotes,
# and the key's value escapes backslashes once more.
if(program MATCHES "[ \t\"'\\\\><~|&;$*?#()`%]")
    string(REPLACE "%" "%%" program "${program}")
    string(REPLACE "\\" "\\\\\\\\" program "${program}")
    string(REPLACE "\"" "\\\\\"" program "${program}")
    string(REPLACE "`" "\\\\`" program "${program}")
    string(REPLACE "$" "\\\\$" program "${program}")
    set(program "\"${program}\"")
endif()
string(REPLACE "\\" "\\\\" icon "${icon}")
set(QV_DESKTOP_EXEC "${program}")
set(QV_DESKTOP_ICON "${icon}")
configure_file("${QV_DESKTOP_SOURCE}" "${QV_DESKTOP_MADE}" @ONLY)
