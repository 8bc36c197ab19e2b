# One warning policy for every target of the project.
function(kestalunid_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Woverloaded-virtual -Wformat=2
    -Wno-missing-field-initializers)
  if(KESTALUNID_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
