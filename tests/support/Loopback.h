#pragma once

// Test servers listen on 127.0.0.1 only.
namespace Loopback
{
// A port nobody listens on at the moment of asking.
int freePort();
// True when something accepts connections on the port.
bool accepts(int port);
} // namespace Loopback
