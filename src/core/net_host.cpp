// What the network client needs from the game (race loading, the local
// rider's description, which menu is open) and the game's side of a server
// connection: connecting, the goodbye, and the network rider's name.
#include <cstring>

#include "bike/bike.h"
#include "core/core.h"
#include "net/net.h"
#include "platform/platform.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

bool host_race_load(const int* lineup, int64_t race_ticks, int laps) {
  load_network_race(lineup, race_ticks, laps);
  return !track.dir.empty() && !track.terrain.heights.empty();
}

// The bike setup screens and the pickers of the rider's looks change the
// description; it waits until they close.
bool host_rider_menu_open() {
  if (menu_screen == menu_bike_setup || menu_screen == menu_suspension ||
      menu_screen == menu_stability)
    return true;
  return menu_screen == menu_picker && !menu_screens.empty() &&
         strcmp(menu_screens[menu_picker].title, "Choose Track") != 0;
}

}  // namespace

void net_host_install() {
  net_host.race_load = host_race_load;
  net_host.rider_menu_open = host_rider_menu_open;
  net_host.local_description = local_rider_description;
  net_host.clock = time_seconds;
}

void game_connect(const char* server) {
  net_connect(server);
  net.password = server_password;
}

const char* viewed_player_name(int slot) {
  if (!net_connected() || slot < 0 || slot >= max_riders || slot == net.client_slot) return nullptr;
  if (!bikes[slot] || controller[slot] == human) return nullptr;
  const RiderDescription* d = net_rider_info(slot);
  return d ? d->name.c_str() : nullptr;
}
