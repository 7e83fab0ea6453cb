# spectrum_sink_window shows a spectrum sink's window and needs the Qt display module.
set(SX_EXAMPLE_LIBS sigmill-qtgui)
if(NOT TARGET sigmill-qtgui)
  set(SX_EXAMPLE_SKIP ON)
endif()
