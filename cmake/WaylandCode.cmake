# quendel_wayland_code(VAR XML DIR client|server): the C code and header of
# the Wayland protocol described by XML, generated into DIR by wayland-scanner
# (QUENDEL_WAYLAND_SCANNER) at build time; both files are appended to VAR.
function(quendel_wayland_code var xml dir side)
  get_filename_component(name "${xml}" NAME_WE)
  file(MAKE_DIRECTORY "${dir}")
  set(header "${dir}/${name}-${side}-protocol.h")
  set(code "${dir}/${name}-protocol.c")
  add_custom_command(
    OUTPUT "${header}" "${code}"
    COMMAND ${QUENDEL_WAYLAND_SCANNER} ${side}-header "${xml}" "${header}"
    COMMAND ${QUENDEL_WAYLAND_SCANNER} private-code "${xml}" "${code}"
    DEPENDS "${xml}"
    COMMENT "Generating the ${name} ${side} code"
    VERBATIM)
  set(${var} ${${var}} "${code}" "${header}" PARENT_SCOPE)
endfunction()
