#pragma once
// Whether Qt can start a GUI platform in this process, found out before the
// application object is made: Qt itself ends the process when no platform
// plugin can be initialised. Not installed.

#include <string>

namespace sigmill::qtgui {

// Empty when the platform that Qt would choose (QT_QPA_PLATFORM, else the
// session's) has a plugin and, for the display-server platforms (xcb,
// wayland), a server to connect to; else the lines Qt would print before
// giving up, ending with its "This application failed to start ..." text
// and the list of the platform plugins it found.
std::string qt_platform_failure();

} // namespace sigmill::qtgui
