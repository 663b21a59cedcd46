/*
 * Declares four modes that take the scanned launch options and return 0 on success, 1 on failure.
 */
#pragma once
// "--installieren", "--deinstallieren", "--feed-schluessel", "--feed-erzeugen".
#include "programm/launch_options.h"

namespace tw {

int run_install(const LaunchOptions& options);
int run_uninstall(const LaunchOptions& options);
int run_feed_key(const LaunchOptions& options);
int run_feed_create(const LaunchOptions& options);

}  // namespace tw
