# The program of a desktop file's Exec= key: as it stands when it holds no
# character the desktop entry format reserves, else double-quoted with its
# '"', '`', '$' and '\' escaped and then every '\' doubled by the key file's
# string escapes; a '%' is doubled either way. Plain paths stay unquoted
# because simple launchers (xdg-open's generic mode) take the first word of
# Exec= as it stands.
function(quillmere_desktop_exec program result)
  string(REGEX MATCH "[] \t\n\"'\\\\><~|&;$*?#()`[]" reserved "${program}")
  if(reserved STREQUAL "")
    string(REPLACE "%" "%%" plain "${program}")
    set(${result} "${plain}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(${result} "\"${quoted}\"" PARENT_SCOPE)
endfunction()
