#pragma once
// Direct RandR access to the X server the tests run on, independent of the player's own backend:
// the size that the first active output shows, and an extra mode made for one test.
#include <QSize>

namespace ovalon::test {

// The size of the CRTC that shows the first active output; empty without X or RandR.
QSize ShownOutputSize();

// Adds a width x height mode to the first active output unless it has one; gives back whether a mode
// was added (RemoveAddedMode then takes it away again).
bool AddOutputMode(int width, int height);
void RemoveAddedMode();

// Shows a width x height mode of the first active output, the screen keeping its size; gives back whether
// the server did. The pointer then lies inside the mode.
bool ShowOutputMode(int width, int height);

}   // namespace ovalon::test
