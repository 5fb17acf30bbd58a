// What the news server needs of the operating system beyond its HTTP library: which addresses
// count as loopback, and how a request to stop reaches it. One implementation per system
// (posix/, windows/), chosen by the build.
#pragma once

#include <string>

namespace news_server {

// True for a numeric IPv4 address in 127.0.0.0/8 or the IPv6 loopback address.
bool isLoopbackAddress(const std::string& address);

// Called first in main, before any thread starts: from then on a request to stop (SIGTERM or
// SIGINT on posix, taken by awaitStopRequest and never by a handler; Ctrl+C, Ctrl+Break or the
// console's closing on Windows) waits for awaitStopRequest instead of ending the process.
void holdStopRequests();

// Waits up to `milliseconds` for a request to stop; true when one came.
bool awaitStopRequest(long milliseconds);

}  // namespace news_server
