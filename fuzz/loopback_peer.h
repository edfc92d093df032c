// A loopback peer for the reply fuzz target: it answers every connection
// with the reply it holds, after the request head came, and closes.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts the peer on ip (once per process); its port, or -1.
int LoopbackPeer_Start(const char *ip);
// The bytes the next connections are answered with.
void LoopbackPeer_SetReply(const uint8_t *data, size_t size);
