// The X display of the viewer: Qt's own connection when the application
// runs on X11, else one connection of its own to $DISPLAY for the process
// (tools and tests without a Qt application).  Null without any display.
#pragma once

typedef struct _XDisplay Display;

Display *telvanDisplay();
