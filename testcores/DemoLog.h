/* The demo core's log: every line goes to the host's log interface (when it
 * gave one) and to the core's own log file (when one is open). */
#ifndef VIVO_DEMO_LOG_H
#define VIVO_DEMO_LOG_H

#include "libretro/libretro.h"

void demo_log_reset(void);
void demo_log_set_host(retro_log_printf_t host_log);
/* Opens (truncating) the core's own log file; answers false when it cannot. */
bool demo_log_open_file(const char* path);
void demo_log_close_file(void);
void demo_log(enum retro_log_level level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

#endif
