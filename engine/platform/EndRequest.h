#pragma once
// The program has been told to end (a termination signal): noted from the signal handler itself, so that
// a wait that blocks the GUI thread (for a file lock another program holds) can see it and give up, while
// the reaction to the signal waits for the event loop.
namespace ovalon {

// Safe in a signal handler.
void RequestEnd() noexcept;
bool EndRequested() noexcept;
// For a new watch on the signals: no end asked for yet.
void ClearEndRequest() noexcept;

}   // namespace ovalon
