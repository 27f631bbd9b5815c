# The fonts of the Debian packages that the Linux package depends on, which Windows lacks: the
# package brings them, and the Windows test programs find them beside themselves as well.
set(font_root /usr/share/fonts/truetype)
file(GLOB reeltally_windows_fonts ${font_root}/dseg/DSEG7Classic-*.ttf
     ${font_root}/crosextra/Caladea-*.ttf ${font_root}/liberation2/LiberationMono-*.ttf
     ${font_root}/dejavu/DejaVuSans.ttf ${font_root}/dejavu/DejaVuSans-Bold.ttf)
if(NOT reeltally_windows_fonts)
  message(FATAL_ERROR "the fonts of fonts-dseg, fonts-crosextra-caladea, fonts-liberation2 and fonts-dejavu-core are missing")
endif()
set(reeltally_windows_font_packages fonts-dseg fonts-crosextra-caladea fonts-liberation2
    fonts-dejavu-core)
