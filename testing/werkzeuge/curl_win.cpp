// curl.exe stand-in for System32 of the test prefix (Wine has none).
#include "werkzeuge/stand_in_win.h"

int main() {
    return tw::werkzeug_sim::run_stand_in(tw::werkzeug_sim::kCurlFile, tw::werkzeug_sim::run_curl);
}
