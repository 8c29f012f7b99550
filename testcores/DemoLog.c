/*
 * Formats each message once into a fixed buffer and passes the finished text to up to two places,
 * the host's log callback and a file. Both are kept in file-level variables, and either may be
 * absent.
 */
#include "DemoLog.h"

#include <stdarg.h>
#include <stdio.h>

static retro_log_printf_t host_log_fn;
static FILE* log_file;

static const char* const level_names[] = {"DEBUG", "INFO", "WARN", "ERROR"};

void demo_log_reset(void) {
    demo_log_close_file();
    host_log_fn = NULL;
}

void demo_log_set_host(retro_log_printf_t host_log) {
    host_log_fn = host_log;
}

bool demo_log_open_file(const char* path) {
    demo_log_close_file();
    log_file = fopen(path, "w");
    return log_file != NULL;
}

void demo_log_close_file(void) {
    if (log_file != NULL) {
        fclose(log_file);
        log_file = NULL;
    }
}

void demo_log(enum retro_log_level level, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);

    /* The host gets the finished text, never a format built from file names. */
    if (host_log_fn != NULL) {
        host_log_fn(level, "%s\n", message);
    }
    if (log_file != NULL) {
        /* A level outside the four names is written as ERROR; the unsigned cast sends negative
           values there too. */
        const unsigned index = (unsigned)level < 4 ? (unsigned)level : 3;
        fprintf(log_file, "[%s] %s\n", level_names[index], message);
        fflush(log_file);
    }
}
