#pragma once

// "Tell the application to terminate": the request may come before the event
// loop runs, when QCoreApplication::quit() would be ignored, so it is a flag
// that the start-up checks before exec() and that also quits a running loop.
void RequestTerminate();
bool TerminateRequested();
void ClearTerminateRequest(); // tests only
