#pragma once

class QWidget;

// Shows a top-level window maximised. Without a window manager (a bare X server)
// maximising does nothing, so the window is also given the screen's free area.
void showMaximizedOnScreen(QWidget* window);
