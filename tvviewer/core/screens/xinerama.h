// Where the monitors of a desktop spread over several lie, which holds a
// point and which borders another; without Xinerama (or with one monitor)
// the single X screen.  On the viewer's X display; GUI thread.
#pragma once

// Any out-parameter may be null.
void xineramaGeometry(int screen, int *x, int *y, int *width, int *height);
int xineramaScreenAt(int x, int y);
// The neighbour sharing an edge and the same origin on the other axis, or -1.
int xineramaLeftOf(int screen);
int xineramaRightOf(int screen);
int xineramaAbove(int screen);
int xineramaBelow(int screen);
