// The window-thread calls a test queued and did not wait for would run inside a later test, on
// objects that are gone: they are dropped at the test's end, each named on standard error with the
// test, as the program at its end would meet it. The shared test main does it after every test;
// a fixture whose objects the calls reach does it itself before they go.
#pragma once

// Drops every queued call, naming each (by the name it was queued under) with the running test.
void DropLeftQueuedCalls();
