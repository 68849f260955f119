// Starting a points series' next event from the series screen.
#pragma once

// "Enter Next Event" (practice false) or "Practice Next Event" (true) for the
// selected series: closes the menu and any server connection, puts the
// event's track in the "Track" choice and loads the race with the series'
// lineup, length and robot skill. An entered event is recorded when its
// results are final or when the race is left.
void start_series_event(bool practice);
