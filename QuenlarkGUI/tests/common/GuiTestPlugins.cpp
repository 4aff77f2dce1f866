// The static QML plugins of the areas this test links (see GuiTestMain.cpp).
#include "QuenlarkAreaPlugins.h"
