// How the service's HTTP server is set up, shared with the benchmark's server
// of a fixed answer, so that the two differ only in what they answer.
#pragma once

#include <httplib.h>

inline void ConfigureHttpServer(httplib::Server& server)
{
    // A client such as a health record keeps its connection: many calls ride on one.
    server.set_keep_alive_max_count(10000);
    server.set_keep_alive_timeout(30);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(1 << 20);
    // Browsers' records call across origins: the headers CDS Hooks asks for.
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                                {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                                {"Access-Control-Allow-Headers", "Content-Type, Authorization"},
                                {"Access-Control-Expose-Headers", "Content-Type"}});
}
