// The race server: connections and slots, the race's clock and timing, and
// the relaying of rider states between clients. No GL or SDL.
#pragma once
